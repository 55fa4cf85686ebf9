// The home shell catches up at once when the machine says that what is on screen may be old:
// the network came back, it woke from sleep, or the window came back to the front.
#include "chat/ChatPane.h"
#include "platform/Async.h"
#include "platform/SystemEvents.h"
#include "shell/HomeShell.h"
#include "support/ScriptedShell.h"

#include <QGuiApplication>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

const QByteArray kList = R"({"conversations":[
    {"id":1,"visitor_name":"Ana","status":"open","unread_count":1,"assigned_user_id":5}]})";

SystemEvents& installEvents() {
    auto events = std::make_unique<SystemEvents>();
    SystemEvents& handle = *events;
    Platform::installSystemEvents(std::move(events));
    return handle;
}

enum class Trigger { NetworkBack, Wake, WindowShown };

} // namespace

Q_DECLARE_METATYPE(Trigger)

class HomeResyncTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Platform::installSystemEvents(nullptr); }

    void triggersReloadListAndConversationAtOnce_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::newRow("network back") << Trigger::NetworkBack;
        QTest::newRow("woke from sleep") << Trigger::Wake;
        QTest::newRow("window back in front") << Trigger::WindowShown;
    }
    void triggersReloadListAndConversationAtOnce() {
        QFETCH(Trigger, trigger);
        SystemEvents& events = installEvents();
        ScriptedShell f(kList);
        f.shell->openConversation(f.shell->conversations().at(0).toObject());
        ChatPane* pane = f.shell->activePane();
        QTRY_VERIFY(pane && !pane->isLoadInFlight() && f.requestsTo("/api/conversations/1/messages") > 0);
        f.server.clearRequests();

        switch (trigger) {
        case Trigger::NetworkBack:
            events.setOffline(true);
            QCOMPARE(f.server.requests().size(), 0);
            events.setOffline(false);
            break;
        case Trigger::Wake:
            events.reportWake();
            break;
        case Trigger::WindowShown:
            emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
            emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
            break;
        }
        // The poll and the conversation's tick are stretched to 45 s and 25 s here.
        QTRY_VERIFY_WITH_TIMEOUT(f.requestsTo("/api/conversations?") == 1 &&
                                     f.requestsTo("/api/conversations/1/messages") == 1,
                                 2000);
    }

    // A poll that began before the outage waits on a connection that is gone: when the network
    // is back it is given up and a fresh one brings the list at once, with no error shown.
    void aPollHangingOnTheOldNetworkIsAskedAgain() {
        SystemEvents& events = installEvents();
        ScriptedShell f(kList);
        f.list.noAnswer = true;
        f.list.body = R"({"conversations":[]})";
        startDetached(f.shell->refresh());
        QTRY_COMPARE(f.requestsTo("/api/conversations?"), 2);
        events.setOffline(true);
        f.list.noAnswer = false;
        events.setOffline(false);
        QTRY_VERIFY_WITH_TIMEOUT(f.shell->conversations().isEmpty(), 2000);
        QTRY_VERIFY(!f.shell->isRefreshing());
        QVERIFY(!f.shell->isUnreachable());
    }

    // Polls that fail while the platform says there is no network say nothing; once it is
    // back the list reloads and the failures before do not count.
    void failuresWhileOfflineShowNoError() {
        SystemEvents& events = installEvents();
        ScriptedShell f(kList);
        // The retry after a dropped connection waits only a moment from here on.
        const ScaledTime quickRetries(0.01);
        events.setOffline(true);
        f.list.drop = true;
        for (int i = 0; i < HomeShell::kFailuresBeforeNotice + 1; ++i)
            await(f.shell->refresh());
        QVERIFY(!f.shell->isUnreachable());

        f.list.drop = false;
        f.server.clearRequests();
        events.setOffline(false);
        QTRY_COMPARE(f.requestsTo("/api/conversations?"), 1);
        QTRY_VERIFY(!f.shell->isRefreshing());
        QVERIFY(!f.shell->isUnreachable());

        // Online, the same failures are news as before.
        f.list.drop = true;
        for (int i = 0; i < HomeShell::kFailuresBeforeNotice; ++i)
            await(f.shell->refresh());
        QVERIFY(f.shell->isUnreachable());
    }
};

QTEST_MAIN(HomeResyncTest)
#include "home_resync_test.moc"
