#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tamsorel::test {

// The local dev service as a child process on a free loopback port, for the tests, the soak and
// the benchmarks. Stopped when the object goes away.
class DevService {
public:
    // `program`: the service binary; by default the one of the test build folder.
    explicit DevService(QString program = builtProgram());
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // The service binary in the test build folder, and whether it was built there.
    static QString builtProgram();
    static bool isBuilt();

    // Starts the service on fresh data of its own with the /dev/ control endpoints and the given
    // options added, and waits for its address; false when it does not come.
    bool start(const QStringList& options = {});
    // Starts the service with `--port 0 --data dataDir` and `arguments`, and waits for its
    // address; false (with what it printed in `output()`) when it does not come.
    bool startWith(const QString& dataDir, const QStringList& arguments);
    // Asks the service to stop and waits: its exit code, or -1 when it crashed, hung (it is
    // killed then) or was not running.
    int stop();

    const QString& baseUrl() const { return url; }
    int port() const { return portNumber; }
    qint64 pid() const { return process.processId(); }
    // What it printed while it started (and until it stopped).
    const QString& output() const { return printed; }
    // What it prints from now on is read and dropped: a service that simulates visitors talks a
    // lot, and a full pipe would hold it up.
    void dropOutput();

private:
    QString program;
    QTemporaryDir data;
    QProcess process;
    QString url;
    int portNumber = 0;
    QString printed;
};

} // namespace tamsorel::test
