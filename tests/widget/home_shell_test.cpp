// The home shell against a scripted service: its refresh and the rules around it, the local
// effect of opening and bulk actions, the badges, and the two layouts.
#include "alerts/AgentSounds.h"
#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "chat/ChatHeader.h"
#include "chat/ChatPane.h"
#include "chat/VisitorDetailsSheet.h"
#include "inbox/InboxList.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"
#include "platform/Async.h"
#include "shell/BottomNavBar.h"
#include "shell/ChatPage.h"
#include "shell/EmptyChat.h"
#include "shell/HomeShell.h"
#include "shell/IconRail.h"
#include "support/Fixtures.h"
#include "support/PaintCounter.h"
#include "support/RecordingNotificationService.h"
#include "support/RecordingSoundOutput.h"
#include "support/TestHttpServer.h"
#include "ui/AgentAvatar.h"
#include "ui/ConfirmDialog.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

using Reply = TestHttpServer::Reply;

const QByteArray kTwoConversations =
    R"({"conversations":[{"id":1,"visitor_name":"Ana","status":"open","unread_count":3},
                         {"id":"2","visitor_name":"Ben","status":"open","unread_count":1}]})";

// A shell on a scripted service whose answers the test can change as it goes. The poll is
// stretched out of the way so that only the refreshes a test starts run.
struct Fixture {
    ScaledTime timing;
    TestHttpServer server;
    Reply stats{.body = R"({"open":2,"closed":0,"total":2})"};
    Reply list{.body = kTwoConversations};
    Reply other;
    int logoutCalls = 0;
    int sessionEnds = 0;
    std::unique_ptr<HomeShell> shell;

    // `firstStats` answers the counters of the start's load, when given.
    explicit Fixture(int width = 1280, double timeScale = 50, std::optional<Reply> firstStats = {})
        : timing(timeScale) {
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        const Reply usualStats = stats;
        if (firstStats)
            stats = *firstStats;
        server.setHandler([this](const TestHttpServer::Request& request) {
            if (request.path == "/api/stats")
                return stats;
            if (request.method == "GET" && request.path.startsWith("/api/conversations"))
                return list;
            return other;
        });
        Api::setBaseUrl(server.baseUrl());
        shell = std::make_unique<HomeShell>(HomeShell::Inputs{
            // As the gate does: the token leaves the device before the sign-in screen shows.
            .onLogout = [this]() -> QCoro::Task<void> {
                ++logoutCalls;
                co_await Api::saveToken(std::nullopt);
            },
            .user = QJsonObject{{QStringLiteral("avatar_url"), QStringLiteral("https://x.test/a.png")}},
            .onUserChanged = {},
            .onSessionEnded = [this]() -> QCoro::Task<void> {
                ++sessionEnds;
                co_return;
            },
        });
        shell->resize(width, 800);
        shell->show();
        QTRY_VERIFY(!shell->isRefreshing());
        stats = usualStats;
    }

    QList<QByteArray> paths() const {
        QList<QByteArray> result;
        for (const auto& request : server.requests())
            result.append(request.method + ' ' + request.path);
        return result;
    }
    // What the inbox was last handed, with the callbacks it calls.
    struct ShownInbox : InboxInputs, InboxCallbacks {};
    ShownInbox inbox() const {
        const InboxList* list = shell->findChild<InboxList*>();
        return ShownInbox{{list->shownConversations(), false, list->shownFilter(), list->currentId()},
                          list->currentCallbacks()};
    }
    QJsonObject conversation(int index) const { return shell->conversations().at(index).toObject(); }
    InboxList* inboxList() const { return shell->findChild<InboxList*>(); }
    int requestsFor(const QByteArray& path) const { return static_cast<int>(paths().count(path)); }
    bool noticeShown() const {
        return inboxList()->findChild<QLabel*>(QStringLiteral("UnreachableNotice"))->isVisibleTo(inboxList());
    }
};

} // namespace

Q_DECLARE_METATYPE(tamsorel::test::TestHttpServer::Reply)

class HomeShellTest : public QObject {
    Q_OBJECT
private slots:
    // The poll brings the same counters and list most of the time: nothing on screen changes.
    void pollThatBringsNothingNewRepaintsNothing() {
        Fixture f;
        PaintCounter counter(f.shell.get());
        QVERIFY(counter.settled);
        await(f.shell->refresh(true));
        await(f.shell->refresh(true));
        QVERIFY(counter.settle());
        QCOMPARE(counter.paints, 0);

        // The same wait sees the paints of a poll that brings something new.
        f.list.body = R"({"conversations":[{"id":1,"visitor_name":"Ana","status":"open","unread_count":4}]})";
        await(f.shell->refresh(true));
        QVERIFY(counter.settle());
        QVERIFY(counter.paints > 0);
    }

    void startLoadsStatsThenListWithTheToken() {
        Fixture f;
        QCOMPARE(f.paths(), (QList<QByteArray>{"GET /api/stats", "GET /api/conversations?status=open"}));
        for (const auto& request : f.server.requests())
            QCOMPARE(request.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(f.shell->conversations().size(), 2);
        QCOMPARE(f.shell->stats().value(QStringLiteral("open")).toInt(), 2);
        QVERIFY(!f.shell->isLoading());
        QCOMPARE(f.inbox().conversations.size(), 2);
        QVERIFY(AgentSounds::readyAt() > QDateTime::currentDateTime());
    }

    // A poll while a reload runs is dropped. Reloads asked for meanwhile, however many, make
    // one more run as soon as it ends; each call completes at once.
    void refreshesWhileOneRunsAreDroppedOrCoalesced() {
        Fixture f;
        f.server.clearRequests();
        f.stats = Reply{.body = R"({"open":7})", .delayBeforeHeadMs = 300};
        f.list = Reply{.body = R"({"conversations":[{"id":9}]})"};
        startDetached(f.shell->refresh(true));
        await(f.shell->refresh(true));
        QVERIFY(f.shell->isRefreshing());
        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(f.paths(), (QList<QByteArray>{"GET /api/stats", "GET /api/conversations?status=open"}));
        QCOMPARE(f.shell->stats().value(QStringLiteral("open")).toInt(), 7);
        QCOMPARE(f.shell->conversations().size(), 1);

        f.server.clearRequests();
        startDetached(f.shell->refresh(true));
        for (int i = 0; i < 3; ++i)
            await(f.shell->refresh());
        QVERIFY(f.shell->isRefreshing());
        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(f.requestsFor("GET /api/stats"), 2);
        QCOMPARE(f.requestsFor("GET /api/conversations?status=open"), 2);
    }

    // A poll that was on its way when the agent closed or deleted conversations does not
    // bring them back; the reload after it shows the service's list.
    void aPollThatBeganBeforeABulkActionIsDropped() {
        Fixture f;
        f.server.clearRequests();
        f.list.delayBeforeHeadMs = 300;
        startDetached(f.shell->refresh(true));
        QTRY_COMPARE(f.requestsFor("GET /api/conversations?status=open"), 1);
        QSignalSpy inserted(f.inboxList()->rowModel(), &QAbstractItemModel::rowsInserted);

        f.inbox().onBulkApplied(QStringLiteral("delete"), {1});
        QCOMPARE(f.shell->conversations().size(), 1);
        QCOMPARE(f.shell->stats().value(QStringLiteral("open")).toInt(), 1);
        f.stats = Reply{.body = R"({"open":1,"closed":0,"total":1})"};
        f.list = Reply{.body = R"({"conversations":[{"id":2,"visitor_name":"Ben","status":"open"}]})"};

        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(f.requestsFor("GET /api/conversations?status=open"), 2);
        QCOMPARE(f.shell->conversations().size(), 1);
        QCOMPARE(f.conversation(0).value(QStringLiteral("id")).toInt(), 2);
        QCOMPARE(inserted.count(), 0);
    }

    // The list of the filter left behind is not shown under the new chip, and the alert
    // engine's one silent pass is kept for the new filter's list; the ring stands meanwhile.
    void aPollThatBeganBeforeAFilterChangeIsDropped() {
        Fixture f;
        f.server.clearRequests();
        f.list.delayBeforeHeadMs = 300;
        startDetached(f.shell->refresh(true));
        QTRY_COMPARE(f.requestsFor("GET /api/conversations?status=open"), 1);
        AgentSounds::setNextPassSuppressed(false);
        f.list = Reply{.body = R"({"conversations":[{"id":5,"visitor_name":"Cy","status":"closed"}]})",
                       .delayBeforeHeadMs = 300};

        f.inbox().onFilter(QStringLiteral("closed"));
        QCOMPARE(f.inboxList()->view()->body(), InboxView::Body::Loading);
        // The old answer has come and gone when the new filter's request goes out.
        QTRY_COMPARE(f.requestsFor("GET /api/conversations?status=closed"), 1);
        QVERIFY(f.shell->conversations().isEmpty());
        QCOMPARE(f.inboxList()->view()->body(), InboxView::Body::Loading);
        QVERIFY(AgentSounds::nextPassSuppressed());

        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(f.shell->conversations().size(), 1);
        QCOMPARE(f.conversation(0).value(QStringLiteral("id")).toInt(), 5);
        QCOMPARE(f.inboxList()->view()->body(), InboxView::Body::Rows);
        QVERIFY(!AgentSounds::nextPassSuppressed());
    }

    // Signing out while a bulk action is still being sent: the action finishes without the
    // shell, and asks the shell that is gone for nothing.
    void theShellGoesAwayDuringABulkAction() {
        Fixture f;
        InboxList* list = f.inboxList();
        // With the shell there, the action ends once the shell's refresh has been answered.
        list->toggle(2);
        auto applied = list->bulk(QStringLiteral("close"));
        f.server.clearRequests();
        list->findChild<ConfirmDialog*>()->confirmButton()->click();
        await(std::move(applied));
        QCOMPARE(f.paths(), (QList<QByteArray>{"POST /api/conversations/bulk-close", "GET /api/stats",
                                               "GET /api/conversations?status=open"}));

        f.other = Reply{.delayBeforeHeadMs = 300};
        list->toggle(1);
        auto running = list->bulk(QStringLiteral("delete"));
        list->findChild<ConfirmDialog*>()->confirmButton()->click();
        QTRY_COMPARE(f.requestsFor("POST /api/conversations/bulk-delete"), 1);
        f.server.clearRequests();
        f.shell.reset();
        await(std::move(running));
        QCOMPARE(f.paths(), QList<QByteArray>{});
    }

    void aRefusedTokenEndsTheSession_data() {
        QTest::addColumn<QByteArray>("refused");
        QTest::newRow("counters") << QByteArray("/api/stats");
        QTest::newRow("list") << QByteArray("/api/conversations");
    }
    void aRefusedTokenEndsTheSession() {
        QFETCH(QByteArray, refused);
        Fixture f;
        const Reply no{.status = 401, .body = R"({"message":"Unauthenticated."})"};
        (refused == "/api/stats" ? f.stats : f.list) = no;
        await(f.shell->refresh(true));
        QTRY_COMPARE(f.sessionEnds, 1);
        QCOMPARE(f.shell->conversations().size(), 2);
        QVERIFY(!f.shell->findChild<QTimer*>(QStringLiteral("pollTimer"))->isActive());
        await(f.shell->refresh(true));
        QCOMPARE(f.sessionEnds, 1);
    }

    // Three failed polls in a row raise the notice; the list stays; the next good poll ends it.
    void failingPollsRaiseTheNotice() {
        Fixture f;
        f.list = Reply{.status = 500, .body = ""};
        for (int poll = 1; poll <= 3; ++poll) {
            QVERIFY(!f.shell->isUnreachable());
            await(f.shell->refresh(true));
        }
        QVERIFY(f.shell->isUnreachable());
        QVERIFY(f.noticeShown());
        QCOMPARE(f.inboxList()->findChild<QLabel*>(QStringLiteral("UnreachableNotice"))->text(),
                 QStringLiteral("Can't reach the service. Retrying…"));
        QCOMPARE(f.inboxList()->shownConversations().size(), 2);

        f.list = Reply{.body = kTwoConversations};
        await(f.shell->refresh(true));
        QVERIFY(!f.shell->isUnreachable());
        QVERIFY(!f.noticeShown());
    }

    // A service that is down at start does not look like an empty inbox.
    void aFailedFirstLoadIsNotAnEmptyInbox() {
        Fixture f(1280, 50, Reply{.status = 503, .body = ""});
        QVERIFY(f.shell->conversations().isEmpty());
        QVERIFY(f.noticeShown());
        QVERIFY(f.inboxList()->view()->body() != InboxView::Body::Empty);

        await(f.shell->refresh(true));
        QVERIFY(!f.noticeShown());
        QCOMPARE(f.inboxList()->view()->body(), InboxView::Body::Rows);
        QCOMPARE(f.shell->conversations().size(), 2);
    }

    void aFilterChangeRefreshesAtOnceAndSilencesThePass() {
        Fixture f;
        f.server.clearRequests();
        AgentSounds::setNextPassSuppressed(false);
        f.inbox().onFilter(QStringLiteral("closed"));
        QVERIFY(AgentSounds::nextPassSuppressed());
        QVERIFY(f.shell->isRefreshing());
        QCOMPARE(f.shell->filter(), QStringLiteral("closed"));
        QCOMPARE(f.inbox().filter, QStringLiteral("closed"));
        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(f.paths(), (QList<QByteArray>{"GET /api/stats", "GET /api/conversations?status=closed"}));
        QVERIFY(!AgentSounds::nextPassSuppressed());
    }

    // The engine hears every fresh list: the first is recorded silently, a new conversation in
    // the next one plays "new visitor" and brings a desktop alert; a click on the alert opens
    // that conversation. After a filter change the revealed conversations stay silent.
    void alertsReachTheDesktopAndAClickOpensTheConversation() {
        AgentSounds::restartForTests(QString());
        RecordingSoundOutput sounds;
        AgentSounds::setSoundOutput(&sounds);
        auto recording = std::make_unique<RecordingNotificationService>();
        RecordingNotificationService& notifications = *recording;
        AppNotifications::installService(std::move(recording));
        Fixture f;
        QCOMPARE(sounds.take(), QStringList{});

        f.list.body = R"({"conversations":[{"id":3,"visitor_name":"Cy","status":"open"},)"
                      R"({"id":1,"visitor_name":"Ana"},{"id":2,"visitor_name":"Ben"}]})";
        await(f.shell->refresh(true));
        QCOMPARE(sounds.take(), QStringList{"new"});
        QCOMPARE(notifications.shown.size(), 1);
        const QStringList shown = notifications.shown.first().split(u'|');
        QCOMPARE(shown.mid(1), (QStringList{"New chat", "Cy started a conversation", "sound"}));

        // A click on an alert this run did not show (one an earlier run left on screen, whose
        // keys began at 1 as well) opens nothing.
        f.shell->setTab(1);
        QSignalSpy clicks(&AppNotifications::clicks(), &NotificationClicks::clicked);
        notifications.onClicked(shown.first().toInt() + 1);
        notifications.onClicked(0);
        QCOMPARE(clicks.size(), 0);
        QCOMPARE(f.shell->tab(), 1);
        QCOMPARE(f.shell->selectedId(), std::nullopt);

        notifications.onClicked(shown.first().toInt());
        QCOMPARE(f.shell->tab(), 0);
        QCOMPARE(f.shell->selectedId(), std::optional<qint64>(3));
        QCOMPARE(f.shell->findChild<ChatPane*>()->currentInputs().fallbackTitle, QStringLiteral("Cy"));

        f.list.body =
            R"({"conversations":[{"id":4,"visitor_name":"Di","status":"closed","last_visitor_message_id":9}]})";
        f.inbox().onFilter(QStringLiteral("closed"));
        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(f.shell->conversations().size(), 1);
        QCOMPARE(sounds.take(), QStringList{});
        QCOMPARE(notifications.shown.size(), 1);

        AgentSounds::setSoundOutput(nullptr);
        AppNotifications::installService(nullptr);
    }

    void refreshFailures_data() {
        QTest::addColumn<Reply>("stats");
        QTest::addColumn<Reply>("list");
        QTest::addColumn<int>("conversations");
        QTest::addColumn<int>("open");

        const Reply goodStats{.body = R"({"open":5})"};
        QTest::newRow("list without conversations empties the inbox")
            << goodStats << Reply{.body = "{}"} << 0 << 5;
        QTest::newRow("conversations null empties the inbox")
            << goodStats << Reply{.body = R"({"conversations":null})"} << 0 << 5;
        QTest::newRow("conversations not a list keeps both")
            << goodStats << Reply{.body = R"({"conversations":{"id":1}})"} << 2 << 2;
        QTest::newRow("stats refused keeps both") << Reply{.status = 403, .body = R"({"message":"no"})"}
                                                  << Reply{.body = R"({"conversations":[]})"} << 2 << 2;
        QTest::newRow("list not JSON keeps both") << goodStats << Reply{.body = "<html>"} << 2 << 2;
        QTest::newRow("list refused keeps both") << goodStats << Reply{.status = 500, .body = ""} << 2 << 2;
    }

    void refreshFailures() {
        QFETCH(Reply, stats);
        QFETCH(Reply, list);
        QFETCH(int, conversations);
        QFETCH(int, open);

        Fixture f;
        f.stats = stats;
        f.list = list;
        await(f.shell->refresh());
        QCOMPARE(f.shell->conversations().size(), conversations);
        QCOMPARE(f.shell->stats().value(QStringLiteral("open")).toInt(), open);
        QVERIFY(!f.shell->isLoading());
        QVERIFY(!f.shell->isRefreshing());
    }

    void openingMarksReadAndDeletingItShowsEmptyChat() {
        Fixture f;
        f.inbox().onOpen(f.conversation(1));
        QCOMPARE(f.shell->selectedId(), std::optional<qint64>(2));
        QCOMPARE(f.conversation(1).value(QStringLiteral("unread_count")).toInt(), 0);
        QCOMPARE(f.conversation(0).value(QStringLiteral("unread_count")).toInt(), 3);
        QCOMPARE(f.inbox().selectedId, std::optional<qint64>(2));
        auto* pane = f.shell->findChild<ChatPane*>();
        QVERIFY(pane && pane->isVisible());
        QCOMPARE(pane->currentInputs().fallbackTitle, QStringLiteral("Ben"));
        QCOMPARE(pane->currentInputs().agentAvatarUrl, QStringLiteral("https://x.test/a.png"));
        QVERIFY(!pane->currentInputs().fullScreen);

        // The pane is kept across redraws of the same conversation.
        await(f.shell->refresh());
        QCOMPARE(f.shell->findChild<ChatPane*>(), pane);

        f.inbox().onBulkApplied(QStringLiteral("delete"), {2});
        QVERIFY(!f.shell->selectedId());
        QCOMPARE(f.shell->conversations().size(), 1);
        QTRY_VERIFY(!f.shell->findChild<ChatPane*>());
        QVERIFY(f.shell->findChild<EmptyChat*>()->isVisible());
    }

    // The list itself follows at the next poll; the selection goes at once.
    // A visitor without a name goes by "Visitor" with one colour in the list, the header and
    // the details; the agent's own messages take the initial of the name the rail shows.
    void aVisitorHasOneNameAndColourEverywhere() {
        Fixture f;
        f.list.body = R"({"conversations":[{"id":5,"status":"open","assigned_user_id":1}]})";
        f.shell->setUser(QJsonObject{{QStringLiteral("name"), QStringLiteral(" Demo Agent")}});
        await(f.shell->refresh());
        const InboxModel* model = f.inboxList()->rowModel();
        const InboxModel::Display row = model->display(model->rowOfId(5));
        QCOMPARE(row.name, QStringLiteral("Visitor"));
        f.inbox().onOpen(f.conversation(0));
        auto* pane = f.shell->findChild<ChatPane*>();
        QVERIFY(pane);
        QCOMPARE(pane->header()->shown().name, row.name);
        QCOMPARE(pane->header()->shown().color, row.color);
        pane->onMenuChoice(ChatAction::Details);
        VisitorDetailsSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = VisitorDetailsSheet::current(pane)));
        QCOMPARE(sheet->avatarName(), row.name);
        QCOMPARE(AgentAvatar::initialOf(pane->currentInputs().agentName), QStringLiteral("D"));
    }

    void deletingTheOpenConversationFromItsPaneClearsTheSelection() {
        Fixture f;
        f.inbox().onOpen(f.conversation(0));
        auto* pane = f.shell->findChild<ChatPane*>();
        QVERIFY(pane);
        QVERIFY(!pane->header()->backButton());
        await(pane->action(ChatAction::Delete));
        QVERIFY(!f.shell->selectedId());
        QCOMPARE(f.shell->conversations().size(), 2);
        QTRY_VERIFY(!f.shell->findChild<ChatPane*>());
        QVERIFY(f.shell->findChild<EmptyChat*>()->isVisible());
        ChatPane::memory().messages.clear();
        ChatPane::memory().conversations.clear();
    }

    void badgesAndALayoutChangeKeepTheState() {
        Fixture f;
        f.stats = Reply{.body = R"({"open":150})"};
        await(f.shell->refresh());
        f.shell->openConversation(f.conversation(0));
        QCOMPARE(f.shell->findChild<IconRail*>()->inboxItem()->badge(), QStringLiteral("99+"));
        QVERIFY(f.shell->findChild<IconRail*>()->inboxItem()->isSelected());

        f.shell->resize(899, 800);
        QTRY_VERIFY(f.shell->findChild<BottomNavBar*>());
        QVERIFY(!f.shell->isWide());
        QTRY_VERIFY(!f.shell->findChild<IconRail*>());
        auto* bar = f.shell->findChild<BottomNavBar*>();
        QCOMPARE(bar->inboxEntry()->badge(), QStringLiteral("150"));
        QVERIFY(bar->inboxEntry()->isSelected());
        QCOMPARE(f.shell->selectedId(), std::optional<qint64>(1));
        QVERIFY(!f.inbox().selectedId);
        QCOMPARE(f.shell->conversations().size(), 2);

        bar->moreEntry()->click();
        QCOMPARE(f.shell->tab(), 1);
        f.shell->resize(900, 800);
        QTRY_VERIFY(f.shell->findChild<IconRail*>());
        QVERIFY(f.shell->findChild<IconRail*>()->moreItem()->isSelected());
        f.shell->findChild<IconRail*>()->inboxItem()->click();
        QTRY_VERIFY(f.shell->findChild<ChatPane*>());
        QCOMPARE(f.shell->findChild<ChatPane*>()->currentInputs().conversationId, 1);
    }

    void narrowOpensAFullPageAndRefreshesWhenItCloses() {
        Fixture f(700);
        f.inbox().onOpen(f.conversation(0));
        auto* page = f.shell->findChild<ChatPage*>();
        QVERIFY(page && page->isVisible());
        QVERIFY(!f.shell->selectedId());
        QCOMPARE(f.conversation(0).value(QStringLiteral("unread_count")).toInt(), 3);
        QVERIFY(page->pane()->currentInputs().fullScreen);
        QVERIFY(!page->pane()->currentInputs().onRead);
        QTRY_VERIFY(!page->pane()->isLoadInFlight());
        f.server.clearRequests();
        // The pane's own back button leaves the page.
        page->pane()->header()->backButton()->click();
        QVERIFY(f.shell->isRefreshing());
        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(f.paths().first(), QByteArray("GET /api/stats"));
        QTRY_VERIFY(!f.shell->findChild<ChatPage*>());
    }

    void returnToTheForegroundRefreshesAtOnce() {
        Fixture f;
        f.server.clearRequests();
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(!f.shell->isRefreshing());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(f.shell->isRefreshing());
        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(f.paths().size(), 2);
    }

    // The poll timer's period is 900 ms through the test hook; its ticks each ask the
    // counters, then the list.
    void pollsOnTheScaledPeriodStatsThenList() {
        Fixture f(1280, 0.1);
        auto* timer = f.shell->findChild<QTimer*>(QStringLiteral("pollTimer"));
        QCOMPARE(std::chrono::milliseconds(timer->interval()),
                 Timing::scaled(std::chrono::milliseconds(900)));
        QVERIFY(timer->isActive());
        f.server.clearRequests();
        QSignalSpy ticks(timer, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 3000);
        QTRY_VERIFY(f.requestsFor("GET /api/stats") >= 2);
        const QList<QByteArray> paths = f.paths();
        for (int i = 0; i + 1 < paths.size(); i += 2)
            QCOMPARE(paths.mid(i, 2),
                     (QList<QByteArray>{"GET /api/stats", "GET /api/conversations?status=open"}));
    }

    // Signing out does not wait for a service that does not answer: the device is signed out
    // at once, the service is told with the old token in the background, and more clicks do
    // nothing.
    void logoutIsImmediateAndTellsTheServiceInTheBackground() {
        Fixture f;
        f.server.clearRequests();
        f.other = Reply{.noAnswer = true};
        startDetached(f.shell->logout());
        // Signed out at once: a sign-out that ran again would count at once too.
        QCOMPARE(f.logoutCalls, 1);
        QCOMPARE(await(Api::token()), std::nullopt);
        QTRY_COMPARE(f.requestsFor("POST /api/logout"), 1);
        QCOMPARE(f.server.requests().last().header("authorization"), QByteArray("Bearer tok"));

        await(f.shell->logout());
        f.shell->findChild<IconRail*>()->findChild<QAbstractButton*>(QStringLiteral("railLogout"))->click();
        QCOMPARE(f.logoutCalls, 1);
        QCOMPARE(f.requestsFor("POST /api/logout"), 1);
    }
};

QTEST_MAIN(HomeShellTest)
#include "home_shell_test.moc"
