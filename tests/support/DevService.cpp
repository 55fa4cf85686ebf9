#include "support/DevService.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

namespace tamsorel::test {
namespace {

// Generous: the first start creates the demo data, and sanitizer builds are slow.
constexpr int kStartLimitMs = 60'000;
constexpr int kStopLimitMs = 30'000;

} // namespace

DevService::DevService(QString program)
    : program(std::move(program)) {}

DevService::~DevService() {
    stop();
}

QString DevService::builtProgram() {
    return qEnvironmentVariable("TAMSOREL_TEST_BUILD_DIR") +
           QStringLiteral("/devservice/tamsorel-devservice");
}

bool DevService::isBuilt() {
    return QFileInfo::exists(builtProgram());
}

bool DevService::start(const QStringList& options) {
    if (!data.isValid())
        return false;
    return startWith(data.path(), QStringList{QStringLiteral("--dev-control")} + options);
}

bool DevService::startWith(const QString& dataDir, const QStringList& arguments) {
    process.setProgram(program);
    process.setArguments(
        QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir} +
        arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef __linux__
    // Should the process that started it die without its clean-up, the service goes with it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    printed.clear();
    process.start();
    if (!process.waitForStarted(kStartLimitMs))
        return false;
    static const QRegularExpression baseLine(
        QStringLiteral("^Base URL: (http://127\\.0\\.0\\.1:(\\d+))\\s*$"),
        QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired()) {
        printed += QString::fromUtf8(process.readAll());
        // The port is bound before the banner is printed; its last line means all of it is out.
        const auto match = baseLine.match(printed);
        if (match.hasMatch() && printed.contains(QStringLiteral("Press Ctrl+C"))) {
            url = match.captured(1);
            portNumber = match.captured(2).toInt();
            return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
    }
    return false;
}

int DevService::stop() {
    if (process.state() == QProcess::NotRunning)
        return -1;
    process.terminate();
    if (!process.waitForFinished(kStopLimitMs)) {
        process.kill();
        process.waitForFinished(kStopLimitMs);
        return -1;
    }
    printed += QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void DevService::dropOutput() {
    process.readAll();
    QObject::connect(&process, &QProcess::readyRead, &process, [this] { process.readAll(); });
}

} // namespace tamsorel::test
