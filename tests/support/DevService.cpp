#include "support/DevService.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>

namespace tamsorel::test {
namespace {

QString binary() {
    return qEnvironmentVariable("TAMSOREL_TEST_BUILD_DIR") +
           QStringLiteral("/devservice/tamsorel-devservice");
}

constexpr int kStartLimitMs = 20000;

} // namespace

DevService::~DevService() {
    stop();
}

bool DevService::isBuilt() {
    return QFileInfo::exists(binary());
}

bool DevService::start(const QStringList& options) {
    if (!data.isValid())
        return false;
    process.setProgram(binary());
    process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                     data.path(), QStringLiteral("--dev-control")} +
                         options);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted())
        return false;
    static const QRegularExpression baseLine(QStringLiteral("Base URL: (http://127\\.0\\.0\\.1:\\d+)"));
    QString output;
    QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired()) {
        process.waitForReadyRead(200);
        output += QString::fromUtf8(process.readAll());
        if (const auto match = baseLine.match(output); match.hasMatch()) {
            url = match.captured(1);
            return true;
        }
    }
    return false;
}

void DevService::stop() {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(1000);
}

} // namespace tamsorel::test
