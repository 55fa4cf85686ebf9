#include "ServiceProcess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <arpa/inet.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Generous: the first start creates the demo data, and sanitizer builds are slow.
constexpr int kStartTimeoutMs = 60'000;
constexpr int kStopTimeoutMs = 15'000;

} // namespace

ServiceProcess::~ServiceProcess() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(kStopTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(kStopTimeoutMs);
        }
    }
}

bool ServiceProcess::start(const QString& dataDir, const QStringList& extraArguments) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
#ifdef __linux__
    // Should this test process die without its clean-up, the service goes with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    process_->start(QStringLiteral(TAMSOREL_DEVSERVICE_BINARY),
                    QStringList{"--port", "0", "--data", dataDir} + extraArguments);
    if (!process_->waitForStarted(kStartTimeoutMs))
        return false;
    static const QRegularExpression baseUrl(QStringLiteral("^Base URL: http://127\\.0\\.0\\.1:(\\d+)\\s*$"),
                                            QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        output_ += QString::fromUtf8(process_->readAll());
        // The port is bound before the banner is printed; its last line means all of it is out.
        const auto match = baseUrl.match(output_);
        if (match.hasMatch() && output_.contains(QStringLiteral("Press Ctrl+C"))) {
            port_ = match.captured(1).toInt();
            return true;
        }
        if (process_->state() == QProcess::NotRunning)
            return false;
        process_->waitForReadyRead(200);
    }
    return false;
}

int ServiceProcess::terminate() {
    if (!process_ || process_->state() == QProcess::NotRunning)
        return -1;
    process_->terminate();
    if (!process_->waitForFinished(kStopTimeoutMs))
        return -1;
    output_ += QString::fromUtf8(process_->readAll());
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

httplib::Client ServiceProcess::client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    client.set_write_timeout(30);
    return client;
}

Answer toAnswer(const httplib::Result& result) {
    Answer answer;
    if (!result)
        return answer;
    answer.status = result->status;
    answer.body = result->body;
    answer.contentType = result->get_header_value("Content-Type");
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(result->body), &error);
    answer.isJson = error.error == QJsonParseError::NoError && document.isObject();
    answer.json = document.object();
    return answer;
}

std::string toJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

httplib::Headers bearer(const std::string& token) {
    httplib::Headers headers{{"Accept", "application/json"}};
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return headers;
}

std::string rawExchange(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            response.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return response;
}
