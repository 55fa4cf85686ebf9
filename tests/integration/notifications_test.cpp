// Desktop chat alerts against a real notification server (dunst) on a private session bus:
// what is sent and shown, when it goes, the silent hint, the notification switch, a server that
// comes late, and the click that leads back to the conversation.
#include "alerts/AppNotifications.h"
#include "alerts/NotificationService.h"
#include "alerts/SettingsStore.h"
#include "support/Fixtures.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

const QString kServerName = QStringLiteral("org.freedesktop.Notifications");

QString dunstctl(const QStringList& arguments) {
    QProcess control;
    control.start(QStringLiteral("dunstctl"), arguments);
    control.waitForFinished(20'000);
    return QString::fromUtf8(control.readAllStandardOutput()).trimmed();
}

int displayed() {
    return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt();
}

bool serverPresent() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kServerName);
}

void setSwitches(bool beep, bool push) {
    Platform::preferences().setBoolean(SettingsStore::kBeepKey, beep);
    Platform::preferences().setBoolean(SettingsStore::kPushKey, push);
    await(SettingsStore::instance().load());
}

} // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("TAMSOREL_TEST_NOTIFICATIONS"))
            QSKIP("needs the private session of support/with-notifications.sh");
    }

    void init() {
        installMemoryPlatform();
        setSwitches(true, true);
        AppNotifications::installService(makePlatformNotificationService());
        startServer();
        startMonitor();
    }

    void cleanup() {
        stop(monitor);
        stop(server);
        QTRY_VERIFY_WITH_TIMEOUT(!serverPresent(), 20'000);
    }

    // Sent with the program's name, icon, title and body; on screen until the time is up, then
    // gone from the screen (and kept in the server's history, as a closed notification is).
    void shownWithItsTextsThenClosed() {
        const ScaledTime shorter(0.75);
        await(AppNotifications::showChatAlert(QStringLiteral("New chat"),
                                              QStringLiteral("Ann started a conversation")));
        QCOMPARE(displayed(), 1);
        const QString call = notifyCalls();
        QVERIFY2(call.contains(QLatin1String("string \"Tamsorel\"")), qPrintable(call));
        QVERIFY(call.contains(QLatin1String("string \"New chat\"")));
        QVERIFY(call.contains(QLatin1String("string \"Ann started a conversation\"")));
        QVERIFY(call.contains(QLatin1String("app_icon_256.png\"")));
        QVERIFY(!call.contains(QLatin1String("suppress-sound")));
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 0, 20'000);
        const QString history = dunstctl({QStringLiteral("history")});
        QVERIFY(history.contains(QLatin1String("Ann started a conversation")));
    }

    // Each alert goes on its own time.
    void twoAlertsEachClosed() {
        const ScaledTime shorter(0.75);
        await(AppNotifications::showChatAlert(QStringLiteral("Ann"), QStringLiteral("New message from Ann")));
        await(AppNotifications::showChatAlert(QStringLiteral("Ben"), QStringLiteral("New message from Ben")));
        QCOMPARE(displayed(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(displayed(), 0, 20'000);
        QCOMPARE(notifyCalls(2).count(QLatin1String("member=Notify")), 2);
    }

    void silentWhileSoundIsOff() {
        setSwitches(false, true);
        await(AppNotifications::showChatAlert(QStringLiteral("Ann"), QStringLiteral("New message from Ann")));
        const QString call = notifyCalls();
        QVERIFY2(call.contains(QLatin1String("string \"suppress-sound\"")), qPrintable(call));
        QVERIFY(call.contains(QLatin1String("boolean true")));
        QCOMPARE(displayed(), 1);
    }

    void nothingWhileNotificationsAreOff() {
        setSwitches(true, false);
        await(AppNotifications::showChatAlert(QStringLiteral("Ann"), QStringLiteral("New message from Ann")));
        // A call made afterwards shows that the monitor was listening.
        setSwitches(true, true);
        await(AppNotifications::showChatAlert(QStringLiteral("Ben"), QStringLiteral("New message from Ben")));
        const QString calls = notifyCalls();
        QCOMPARE(calls.count(QLatin1String("member=Notify")), 1);
        QVERIFY(!calls.contains(QLatin1String("Ann")));
    }

    // Without a server nothing is shown and nothing is kept; once one is there, the next alert
    // prepares the service again and shows.
    void serverThatComesLate() {
        stop(server);
        QTRY_VERIFY_WITH_TIMEOUT(!serverPresent(), 20'000);
        AppNotifications::installService(makePlatformNotificationService());
        await(AppNotifications::showChatAlert(QStringLiteral("Ann"), QStringLiteral("New message from Ann")));
        QVERIFY(!AppNotifications::isReady());
        startServer();
        await(AppNotifications::showChatAlert(QStringLiteral("Ben"), QStringLiteral("New message from Ben")));
        QVERIFY(AppNotifications::isReady());
        QCOMPARE(displayed(), 1);
        QVERIFY(!dunstctl({QStringLiteral("history")}).contains(QLatin1String("Ann")));
    }

    // A visitor's name is text: escaped for a server that reads the body as markup, sent as it
    // is to one that does not.
    void theBodyIsText_data() {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("sent");
        QTest::newRow("server reads markup") << "full"
                                             << "New message from A &amp; B &lt;b&gt;Eve&lt;/b&gt;";
        QTest::newRow("server reads plain text") << "no"
                                                 << "New message from A & B <b>Eve</b>";
    }

    void theBodyIsText() {
        QFETCH(QString, markup);
        QFETCH(QString, sent);
        stop(server);
        QTRY_VERIFY_WITH_TIMEOUT(!serverPresent(), 20'000);
        startServer(markup);
        AppNotifications::installService(makePlatformNotificationService());
        await(AppNotifications::showChatAlert(QStringLiteral("A & B <b>Eve</b>"),
                                              QStringLiteral("New message from A & B <b>Eve</b>")));
        const QString call = notifyCalls();
        QVERIFY2(call.contains(QStringLiteral("string \"%1\"").arg(sent)), qPrintable(call));
        // The title is never markup.
        QVERIFY(call.contains(QLatin1String("string \"A & B <b>Eve</b>\"")));
    }

    // Quitting takes the alerts that are still up off the screen: no later run could answer
    // their click.
    void withdrawnAtQuit() {
        await(AppNotifications::showChatAlert(QStringLiteral("Ann"), QStringLiteral("New message from Ann"),
                                              4));
        await(AppNotifications::showChatAlert(QStringLiteral("Ben"), QStringLiteral("New message from Ben"),
                                              5));
        QCOMPARE(displayed(), 2);
        AppNotifications::withdrawAll();
        QCOMPARE(displayed(), 0);
    }

    // The click on the alert names its conversation, for the window to open it.
    void clickLeadsToTheConversation() {
        QSignalSpy clicked(&AppNotifications::clicks(), &NotificationClicks::clicked);
        await(AppNotifications::showChatAlert(QStringLiteral("New chat"),
                                              QStringLiteral("Ann started a conversation"), 42));
        QCOMPARE(displayed(), 1);
        dunstctl({QStringLiteral("action"), QStringLiteral("0")});
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, 20'000);
        QCOMPARE(clicked.first().first().toLongLong(), 42);
    }

private:
    // `markup` is the server's markup setting ("full" or "no"); empty for its default.
    void startServer(const QString& markup = {}) {
        QStringList arguments;
        if (!markup.isEmpty()) {
            QFile config(configDir.filePath(QStringLiteral("dunstrc-") + markup));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("[global]\n    markup = " + markup.toUtf8() + "\n");
            config.close();
            arguments << QStringLiteral("-config") << config.fileName();
        }
        server = new QProcess(this);
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->setStandardOutputFile(QProcess::nullDevice());
        server->start(QStringLiteral("dunst"), arguments);
        QVERIFY(server->waitForStarted(20'000));
        QTRY_VERIFY_WITH_TIMEOUT(serverPresent(), 20'000);
    }

    void startMonitor() {
        monitor = new QProcess(this);
        monitor->start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"),
             QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
        QVERIFY(monitor->waitForStarted(20'000));
        // It says so once it has become a monitor.
        QTRY_VERIFY_WITH_TIMEOUT(monitored.append(QString::fromUtf8(monitor->readAllStandardOutput()))
                                     .contains(QLatin1String("NameLost")),
                                 20'000);
        monitored.clear();
    }

    // Everything the monitor has seen of Notify calls, once it has seen `expected` of them.
    QString notifyCalls(int expected = 1) {
        // The monitor prints as the bus delivers; give it the moment the calls take to pass. The
        // caller's checks fail on what is missing.
        (void)QTest::qWaitFor(
            [this, expected] {
                monitored.append(QString::fromUtf8(monitor->readAllStandardOutput()));
                return monitored.count(QLatin1String("int32 -1")) >= expected;
            },
            20'000);
        return monitored;
    }

    void stop(QPointer<QProcess>& process) {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(20'000))
            process->kill();
        delete process;
    }

    QTemporaryDir configDir;
    QPointer<QProcess> server;
    QPointer<QProcess> monitor;
    QString monitored;
};

QTEST_MAIN(NotificationsTest)
#include "notifications_test.moc"
