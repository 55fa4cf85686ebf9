#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tamsorel::test {

// The local dev service (demo data, /dev/ control endpoints) as a child process on a free
// loopback port, for the end-to-end tests. Stopped when the object goes away.
class DevService {
public:
    DevService() = default;
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // Whether the service binary was built in the test build folder.
    static bool isBuilt();
    // Starts the service on fresh data, with the given options added, and waits for its
    // address; false when it does not come.
    bool start(const QStringList& options = {});
    void stop();
    const QString& baseUrl() const { return url; }

private:
    QTemporaryDir data;
    QProcess process;
    QString url;
};

} // namespace tamsorel::test
