#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <httplib.h>
#include <memory>
#include <string>

// One tamsorel-devservice child process on a free loopback port, stopped with SIGTERM when the
// object goes away.
class ServiceProcess {
public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the service with `--port 0 --data dataDir` and the extra arguments, and waits for
    // its "Base URL:" line. Returns false (with the output in `error()`) when it does not come.
    bool start(const QString& dataDir, const QStringList& extraArguments);
    // Sends SIGTERM and waits; returns the exit code, or -1 when it crashed or hung.
    int terminate();

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] qint64 pid() const { return process_ ? process_->processId() : 0; }
    [[nodiscard]] QString output() const { return output_; }
    [[nodiscard]] httplib::Client client() const;

private:
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    QString output_;
};

struct Answer {
    int status = 0; // 0: no answer at all
    QJsonObject json;
    bool isJson = false;
    std::string body;
    std::string contentType;
};

// Runs a request and decodes the answer; `Answer::status` is 0 when the request failed.
Answer toAnswer(const httplib::Result& result);
std::string toJson(const QJsonObject& object);
// Sends raw bytes on a new connection and returns everything read until the service closes it.
std::string rawExchange(int port, const std::string& request);
// Accept plus, for a non-empty token, its Authorization header.
httplib::Headers bearer(const std::string& token);
