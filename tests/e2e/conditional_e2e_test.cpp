// The home shell and an open conversation polling the dev service, with and without entity tags
// on its answers: polls that bring nothing new change nothing in any model, and a visitor's new
// message still comes through.
#include "alerts/AgentSounds.h"
#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Records.h"
#include "chat/ChatPane.h"
#include "shell/HomeShell.h"
#include "support/DevService.h"
#include "support/Fixtures.h"
#include "support/RecordingNotificationService.h"
#include "support/RecordingSoundOutput.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// Every change signal of every model under a widget, counted.
class ModelSignals : public QObject {
public:
    explicit ModelSignals(QWidget& root) {
        for (QAbstractItemModel* model : root.findChildren<QAbstractItemModel*>()) {
            const auto count = [this] { ++changes; };
            connect(model, &QAbstractItemModel::dataChanged, this, count);
            connect(model, &QAbstractItemModel::rowsInserted, this, count);
            connect(model, &QAbstractItemModel::rowsRemoved, this, count);
            connect(model, &QAbstractItemModel::rowsMoved, this, count);
            connect(model, &QAbstractItemModel::modelReset, this, count);
            connect(model, &QAbstractItemModel::layoutChanged, this, count);
            ++models;
        }
    }
    int models = 0;
    int changes = 0;
};

// The service's log of the requests after `sinceId`.
QJsonArray requestsSince(qint64 sinceId) {
    return await(Api::get(QStringLiteral("/dev/requests?since=%1").arg(sinceId)))
        .value(QStringLiteral("requests"))
        .toArray();
}

qint64 lastRequestId() {
    const QJsonArray all = requestsSince(0);
    return all.isEmpty() ? 0 : all.last().toObject().value(QStringLiteral("id")).toInteger();
}

// The logged GETs of `path`.
QList<QJsonObject> getsOf(const QJsonArray& log, const QString& path) {
    QList<QJsonObject> gets;
    for (const QJsonValue entry : log) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("method")).toString() == QLatin1String("GET") &&
            request.value(QStringLiteral("path")).toString() == path)
            gets.append(request);
    }
    return gets;
}

} // namespace

class ConditionalEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!DevService::isBuilt())
            QSKIP("tamsorel-devservice is not built in this build folder");
    }

    void unchangedPollsChangeNoModel_data() {
        QTest::addColumn<bool>("entityTags");
        QTest::newRow("service with entity tags") << true;
        QTest::newRow("service without entity tags") << false;
    }

    void unchangedPollsChangeNoModel() {
        QFETCH(bool, entityTags);
        DevService service;
        QVERIFY(service.start(entityTags ? QStringList{} : QStringList{QStringLiteral("--no-entity-tags")}));
        installMemoryPlatform();
        Api::setBaseUrl(service.baseUrl());
        QTemporaryDir records;
        AgentSounds::restartForTests(records.filePath(QStringLiteral("announced.json")));
        RecordingSoundOutput sounds;
        AgentSounds::setSoundOutput(&sounds);
        AppNotifications::installService(std::make_unique<RecordingNotificationService>());

        const QJsonObject signIn = await(Api::post(
            endpoints::login(),
            {{"email", "demo@tamsorel.test"}, {"password", "tamsorel-demo"}, {"device_name", "test"}}));
        await(Api::saveToken(signIn.value(QStringLiteral("token")).toString()));
        HomeShell shell(HomeShell::Inputs{});
        shell.resize(1280, 820);
        shell.show();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.conversations().isEmpty(), 10000);
        const QJsonObject record = shell.conversations().first().toObject();
        const qint64 id = *records::idOf(record);
        shell.openConversation(record);
        QTRY_VERIFY(shell.findChild<ChatPane*>());
        ChatPane* pane = shell.findChild<ChatPane*>();
        QTRY_VERIFY_WITH_TIMEOUT(!pane->messages().isEmpty(), 10000);

        const QString list = endpoints::conversations(shell.filter());
        const QString messages = endpoints::messages(id);
        // Opening marked the conversation read, which the list shows once; after that nothing
        // changes any more.
        qint64 since = lastRequestId();
        QTRY_VERIFY_WITH_TIMEOUT(getsOf(requestsSince(since), list).size() >= 2, 10000);

        since = lastRequestId();
        const ModelSignals changes(shell);
        QVERIFY(changes.models >= 2); // the inbox and the messages
        QTRY_VERIFY_WITH_TIMEOUT(getsOf(requestsSince(since), list).size() >= 3 &&
                                     getsOf(requestsSince(since), messages).size() >= 3,
                                 10000);
        QCOMPARE(changes.changes, 0);
        const QJsonArray log = requestsSince(since);
        for (const QString& path : {endpoints::stats(), list, messages}) {
            const QList<QJsonObject> gets = getsOf(log, path);
            QVERIFY2(!gets.isEmpty(), qPrintable(path));
            for (const QJsonObject& get : gets) {
                const QJsonObject headers = get.value(QStringLiteral("headers")).toObject();
                // With tags, each unchanged poll names the last one and gets no body back.
                QCOMPARE(headers.contains(QStringLiteral("if-none-match")), entityTags);
                QCOMPARE(get.value(QStringLiteral("status")).toInt(), entityTags ? 304 : 200);
            }
        }

        // A visitor writes: the poll brings it, into the open conversation and the list.
        const qsizetype shown = pane->messages().size();
        await(Api::post(QStringLiteral("/dev/conversations/%1/visitor-messages").arg(id),
                        QJsonObject{{"body", "Are you still there?"}}));
        QTRY_VERIFY_WITH_TIMEOUT(pane->messages().size() == shown + 1, 10000);
        QVERIFY(changes.changes > 0);
    }
};

QTEST_MAIN(ConditionalEndToEndTest)
#include "conditional_e2e_test.moc"
