// The conversation view against a scripted service: what a load shows, when it alerts and
// jumps, the read marker, the poll, join, the chat actions with their dialogs and failures,
// the header and the details sheet.
#include "api/Api.h"
#include "chat/ChatHeader.h"
#include "chat/ChatPane.h"
#include "chat/ChatTestSeam.h"
#include "chat/ProgressLine.h"
#include "chat/VisitorDetailsSheet.h"
#include "chat/composer/ChatComposer.h"
#include "chat/composer/ComposerRow.h"
#include "chat/composer/Outbox.h"
#include "chat/messages/MessageList.h"
#include "chat/messages/MessageModel.h"
#include "platform/Async.h"
#include "support/Fixtures.h"
#include "support/PaintCounter.h"
#include "support/TestHttpServer.h"
#include "ui/ConfirmDialog.h"
#include "ui/Snack.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace tamsorel;
using namespace tamsorel::test;

Q_DECLARE_METATYPE(tamsorel::ChatAction)

namespace {

using Reply = TestHttpServer::Reply;

// `count` messages with ids 1..count, every third one from the visitor.
QJsonArray messages(int count, int firstId = 1) {
    QJsonArray list;
    for (int id = firstId; id < firstId + count; ++id) {
        list.append(QJsonObject{{"id", id},
                                {"sender_type", id % 3 == 0 ? "visitor" : "agent"},
                                {"body", QStringLiteral("Message %1").arg(id)}});
    }
    return list;
}

QByteArray answer(const QJsonArray& list, const QJsonObject& conversation) {
    return QJsonDocument(QJsonObject{{"messages", list}, {"conversation", conversation}})
        .toJson(QJsonDocument::Compact);
}

const QJsonObject kAssigned{{"id", 7}, {"status", "open"}, {"assigned_user_id", 1}};

// One pane for conversation 7 on a scripted service. The poll is stretched out of the way so
// that only the loads a test starts run, unless the test shortens it.
struct Fixture {
    ScaledTime timing;
    TestHttpServer server;
    Reply messagesReply;
    Reply otherReply;
    QList<std::pair<qint64, QList<qint64>>> alerts;
    int reads = 0;
    int pageCloses = 0;
    QList<qint64> deletions;
    std::unique_ptr<ChatPane> pane;

    explicit Fixture(double timeScale = 200)
        : timing(timeScale) {
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        Api::setBaseUrl(server.baseUrl());
        server.setHandler([this](const TestHttpServer::Request& request) {
            if (request.method == "GET" && request.path.endsWith("/messages"))
                return messagesReply;
            return otherReply;
        });
        ChatTestSeam::incomingAlert = [this](qint64 id, QList<qint64> ids, qint64) -> QCoro::Task<void> {
            alerts.append({id, ids});
            co_return;
        };
        setAnswer(messages(40), kAssigned);
    }
    ~Fixture() {
        pane.reset();
        Outbox::instance().forget(7);
        DraftStore().remove(7);
        ChatPane::memory().messages.clear();
        ChatPane::memory().conversations.clear();
        ChatPane::memory().places.clear();
        ChatTestSeam::reset();
    }

    void setAnswer(const QJsonArray& list, const QJsonObject& conversation) {
        messagesReply = Reply{.body = answer(list, conversation)};
    }

    ChatPane& open(std::optional<QJsonObject> initial = QJsonObject{{"id", 7}, {"visitor_name", "Ana"}}) {
        pane = std::make_unique<ChatPane>(ChatPaneInputs{
            .conversationId = 7,
            .fallbackTitle = QStringLiteral("Ana"),
            .initialConversation = std::move(initial),
            .fullScreen = false,
            .agentAvatarUrl = QString(),
            .onRead = [this] { ++reads; },
            .closePage = [this] { ++pageCloses; },
            .onDeleted = [this](qint64 id) { deletions.append(id); },
        });
        pane->resize(700, 400);
        pane->show();
        return *pane;
    }

    void waitForLoads() { QTRY_VERIFY(!pane->isLoadInFlight()); }

    ChatComposer* composer() const { return pane->findChild<ChatComposer*>(); }
    // Types into the reply field and presses Enter.
    void send(const QString& text) const {
        QTest::keyClicks(composer()->row()->field(), text);
        QTest::keyClick(composer()->row()->field(), Qt::Key_Return);
    }
    int messageGets() const {
        int gets = 0;
        for (const auto& path : paths())
            gets += path.endsWith("/messages") ? 1 : 0;
        return gets;
    }

    QList<QByteArray> paths() const {
        QList<QByteArray> result;
        for (const auto& request : server.requests())
            result.append(request.method + ' ' + request.path);
        return result;
    }
    QList<QByteArray> posts() const {
        QList<QByteArray> result;
        for (const auto& path : paths()) {
            if (!path.startsWith("GET "))
                result.append(path);
        }
        return result;
    }
    QScrollBar* scrollBar() const { return pane->messageView()->verticalScrollBar(); }
    QString placeholder() const {
        return pane->findChild<QLabel*>(QStringLiteral("messagePlaceholder"))->text();
    }

    // The question on screen, answered with the given button.
    ConfirmDialog* dialog() const { return pane->findChild<ConfirmDialog*>(); }
};

} // namespace

class ChatPaneTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A load during the upload takes the composer away (the chat is no longer ours): the upload
    // still ends the pause of the poll, and its bubble does not stay pending.
    void anUploadWhoseComposerWasReplacedStillEndsThePause() {
        Fixture f(0.2); // a 100 ms poll
        ChatPane& pane = f.open();
        f.waitForLoads();
        f.server.setHandler([&f](const TestHttpServer::Request& request) {
            if (request.path.endsWith("/reply"))
                return Reply{.body = R"({"message":{"id":900}})", .delayBeforeHeadMs = 600};
            return request.path.endsWith("/messages") ? f.messagesReply : f.otherReply;
        });
        f.send(QStringLiteral("On my way"));
        QCOMPARE(pane.pendingLocals().size(), 1);

        f.setAnswer(messages(40),
                    QJsonObject{{"id", 7}, {"status", "open"}, {"assigned_user_id", QJsonValue::Null}});
        await(pane.load(true));
        QVERIFY(pane.findChild<QPushButton*>(QStringLiteral("joinButton")));
        QTRY_VERIFY(!f.composer());
        QCOMPARE(pane.pendingLocals().size(), 1);

        QTRY_VERIFY(pane.pendingLocals().isEmpty());
        f.server.clearRequests();
        QTRY_VERIFY(f.messageGets() >= 2);
    }

    // Enter, then another chat, then the upload fails: the text and the file come back into this
    // conversation's field and the failed bubble is there when the agent comes back.
    void aReplyThatFailsAfterItsViewIsGoneComesBackWithTheConversation() {
        Fixture f;
        ChatPane& pane = f.open();
        f.waitForLoads();
        f.otherReply =
            Reply{.status = 503, .body = R"({"message":"Service down"})", .delayBeforeHeadMs = 300};
        f.composer()->setAttachedFile(PickedFile{QStringLiteral("notes.txt"), 2, "hi", std::nullopt});
        f.send(QStringLiteral("Here are the notes"));
        QCOMPARE(pane.pendingLocals().size(), 1);
        f.pane.reset(); // another conversation opens in its place
        QTRY_VERIFY(!Outbox::instance().isUploading(7));

        ChatPane& again = f.open();
        QTRY_VERIFY(f.composer());
        QCOMPARE(f.composer()->text(), QStringLiteral("Here are the notes"));
        QVERIFY(f.composer()->attachedFile());
        QCOMPARE(f.composer()->attachedFile()->bytes, QByteArray("hi"));
        const QJsonObject last = again.messages().last().toObject();
        QCOMPARE(last.value("body").toString(), QStringLiteral("Here are the notes"));
        QCOMPARE(last.value("_failed").toBool(), true);
        f.waitForLoads();
        QCOMPARE(again.messages().last().toObject().value("_failed").toBool(), true);

        // Sent again, it takes the failed bubble's place.
        f.otherReply = Reply{.body = R"({"message":{"id":900}})", .delayBeforeHeadMs = 200};
        QTest::keyClick(f.composer()->row()->field(), Qt::Key_Return);
        int bubbles = 0;
        for (const QJsonValue message : again.messages())
            bubbles += message.toObject().value("body").toString() == QStringLiteral("Here are the notes");
        QCOMPARE(bubbles, 1);
        QCOMPARE(again.pendingLocals().size(), 1);
    }

    void firstOpenShowsLoadingThenJumpsToTheNewestWithoutAlert() {
        Fixture f;
        f.messagesReply.delayBeforeHeadMs = 200;
        ChatPane& pane = f.open();
        QVERIFY(pane.isLoading());
        QCOMPARE(f.placeholder(), QStringLiteral("Loading messages…"));
        QVERIFY(pane.findChild<ProgressLine*>()->isVisible());

        f.waitForLoads();
        QCOMPARE(pane.messages().size(), 40);
        QVERIFY(!pane.findChild<ProgressLine*>()->isVisible());
        QVERIFY(f.alerts.isEmpty());
        QTRY_VERIFY(f.scrollBar()->maximum() > 0);
        QTRY_COMPARE(f.scrollBar()->value(), f.scrollBar()->maximum());
        // Cached for the next opening, and the read marker is the highest id.
        QCOMPARE(ChatPane::memory().messages.value(7).size(), 40);
        QCOMPARE(ChatPane::memory().conversations.value(7).value("assigned_user_id").toInt(), 1);
        QTRY_COMPARE(f.reads, 1);
        const auto& read = f.server.requests().last();
        QCOMPARE(read.path, QByteArray("/api/conversations/7/read"));
        QCOMPARE(QJsonDocument::fromJson(read.body).object(), QJsonObject({{"last_message_id", 40}}));
        QCOMPARE(read.header("authorization"), QByteArray("Bearer tok"));
    }

    // A cached conversation shows at once, where the agent left it (at the newest message when
    // it was never left elsewhere); what the first (silent) load brings decides the alert and
    // the jump to the newest message.
    void cachedOpenAlertsAndJumpsByWhatArrived_data() {
        QTest::addColumn<int>("serverCount");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QList<qint64>>("alertIds");
        QTest::addColumn<int>("leftAt"); // the message at the top when it was left; 0: the end
        QTest::addColumn<bool>("jumps");
        QTest::addColumn<qint64>("readMarker");

        QTest::newRow("nothing new, left at message 5: no alert, opens there")
            << 40 << "" << QList<qint64>{} << 5 << false << qint64(40);
        QTest::newRow("nothing new, left at the end: opens at the newest")
            << 40 << "" << QList<qint64>{} << 0 << true << qint64(40);
        QTest::newRow("fewer messages: no alert, no jump")
            << 35 << "" << QList<qint64>{} << 5 << false << qint64(35);
        QTest::newRow("agent-only growth: no alert, jumps")
            << 40 << R"([{"id":41,"sender_type":"agent"},{"id":42,"sender_type":"system"}])"
            << QList<qint64>{} << 5 << true << qint64(42);
        QTest::newRow("visitor messages, one with text id 17 ignored by the marker")
            << 40 << R"([{"id":41,"sender_type":"visitor"},{"id":"17","sender_type":"visitor"}])"
            << QList<qint64>{41, 17} << 5 << true << qint64(41);
    }
    void cachedOpenAlertsAndJumpsByWhatArrived() {
        QFETCH(int, serverCount);
        QFETCH(QString, extra);
        QFETCH(QList<qint64>, alertIds);
        QFETCH(int, leftAt);
        QFETCH(bool, jumps);
        QFETCH(qint64, readMarker);

        Fixture f;
        ChatPane::memory().messages.insert(7, messages(40));
        ChatPane::memory().conversations.insert(7, kAssigned);
        if (leftAt > 0)
            ChatPane::memory().places.insert(
                7, MessageList::Place{.messageId = leftAt, .row = leftAt - 1, .offset = 0, .atEnd = false});
        QJsonArray server = messages(serverCount);
        for (const QJsonValue message : QJsonDocument::fromJson(extra.toUtf8()).array())
            server.append(message);
        f.setAnswer(server, kAssigned);
        f.messagesReply.delayBeforeHeadMs = 100;

        ChatPane& pane = f.open();
        QVERIFY(!pane.isLoading());
        QCOMPARE(pane.messages().size(), 40);
        QVERIFY(pane.isAssigned());
        QVERIFY(pane.findChild<ComposerRow*>());
        QVERIFY(!pane.findChild<ProgressLine*>()->isVisible());

        f.waitForLoads();
        QTRY_VERIFY(f.reads == 1);
        QCOMPARE(pane.messages().size(), server.size());
        QCOMPARE(f.alerts.size(), alertIds.isEmpty() ? 0 : 1);
        if (!alertIds.isEmpty())
            QCOMPARE(f.alerts.first(), std::make_pair(qint64(7), alertIds));
        // A jump comes with the frames that follow the load; the rows that jump see it here.
        QVERIFY(FrameWaiter(&pane).settle());
        QVERIFY(f.scrollBar()->maximum() > 0);
        QCOMPARE(f.scrollBar()->value() == f.scrollBar()->maximum(), jumps);
        if (!jumps) {
            const MessageList* list = pane.messageView();
            const int top = list->indexAt(QPoint(10, 0)).row();
            QCOMPARE(list->messageModel()->row(top).record.value("id").toInt(), leftAt);
        }
        QCOMPARE(QJsonDocument::fromJson(f.server.requests().last().body).object(),
                 QJsonObject({{"last_message_id", readMarker}}));
    }

    // Going back to a conversation opened earlier shows it where the agent left it.
    void reopenedWhereTheAgentLeftIt() {
        Fixture f;
        ChatPane& first = f.open();
        f.waitForLoads();
        QTRY_COMPARE(f.scrollBar()->value(), f.scrollBar()->maximum());
        f.scrollBar()->setValue(f.scrollBar()->maximum() / 3);
        QCoreApplication::processEvents();
        const MessageList* list = first.messageView();
        const int topId =
            list->messageModel()->row(list->indexAt(QPoint(10, 0)).row()).record.value("id").toInt();
        first.hide();
        f.pane.reset();

        ChatPane& again = f.open();
        f.waitForLoads();
        QTRY_VERIFY(again.messageView()->indexAt(QPoint(10, 0)).isValid());
        QVERIFY(FrameWaiter(&again).settle());
        const MessageList* shown = again.messageView();
        QCOMPARE(shown->messageModel()->row(shown->indexAt(QPoint(10, 0)).row()).record.value("id").toInt(),
                 topId);
        QVERIFY(f.scrollBar()->value() < f.scrollBar()->maximum());
    }

    void aFailedLoadShowsNoMessagesYetAndPollingGoesOn() {
        Fixture f(0.2); // a 100 ms poll
        f.messagesReply = Reply{.status = 500, .body = R"({"message":"down"})"};
        ChatPane& pane = f.open();
        QTRY_COMPARE(f.placeholder(), QStringLiteral("No messages yet"));
        QVERIFY(!pane.isLoading());
        QVERIFY(!pane.findChild<ProgressLine*>()->isVisible());
        QVERIFY(!Snack::currentText(&pane).size());
        f.setAnswer(messages(3), kAssigned);
        QTRY_COMPARE(pane.messages().size(), 3);
    }

    // A slow service slows the poll down: one messages request at a time, never a pile-up.
    void thePollNeverOverlapsItself() {
        Fixture f(0.1); // a 50 ms poll
        f.messagesReply.delayBeforeHeadMs = 300;
        int gets = 0;
        int overlaps = 0;
        f.server.setHandler([&f, &gets, &overlaps](const TestHttpServer::Request& request) {
            if (request.method != "GET" || !request.path.endsWith("/messages"))
                return f.otherReply;
            // Only the messages are answered late: an answer still due is one the pane has not had.
            ++gets;
            overlaps += f.server.answersDue() > 0 ? 1 : 0;
            return f.messagesReply;
        });
        f.open();
        // Polls go on, each one after the answer to the last.
        QTRY_VERIFY(gets >= 4);
        QCOMPARE(overlaps, 0);
    }

    void aPollThatBringsNothingNewRepaintsNothing() {
        Fixture f;
        ChatPane& pane = f.open();
        f.waitForLoads();
        PaintCounter counter(&pane);
        QVERIFY(counter.settled);
        await(pane.load(true));
        await(pane.load(true));
        QVERIFY(counter.settle());
        QCOMPARE(counter.paints, 0);

        // The same wait sees the paints of a load that brings something new.
        f.setAnswer(messages(41), kAssigned);
        await(pane.load(true));
        QVERIFY(counter.settle());
        QVERIFY(counter.paints > 0);
    }

    void joinReloadsAndTheComposerReplacesJoin() {
        Fixture f;
        f.setAnswer(messages(5),
                    QJsonObject{{"id", 7}, {"status", "open"}, {"assigned_user_id", QJsonValue::Null}});
        ChatPane& pane = f.open(QJsonObject{{"id", 7}, {"assigned_user_id", QJsonValue::Null}});
        f.waitForLoads();
        auto* join = pane.findChild<QPushButton*>(QStringLiteral("joinButton"));
        QVERIFY(join && join->isVisible());
        QCOMPARE(join->text(), QStringLiteral("JOIN"));
        QVERIFY(!pane.findChild<ComposerRow*>());

        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        join->setFocus();

        f.setAnswer(messages(5), kAssigned);
        f.server.clearRequests();
        join->click();
        QTRY_VERIFY(pane.findChild<ComposerRow*>());
        QTRY_VERIFY(!pane.findChild<QPushButton*>(QStringLiteral("joinButton")));
        // The reply field has the focus: what the agent types next is the reply.
        QTRY_VERIFY(pane.findChild<ComposerRow*>()->field()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hello"));
        QCOMPARE(f.composer()->text(), QStringLiteral("Hello"));
        QCOMPARE(f.paths().mid(0, 2),
                 QList<QByteArray>({"POST /api/conversations/7/join", "GET /api/conversations/7/messages"}));
        QCOMPARE(f.server.requests().first().body, QByteArray("{}"));
    }

    // A join accepted while an older answer was on its way: that answer is not shown, a fresh
    // one is.
    void anAnswerFromBeforeAJoinDoesNotUndoIt() {
        Fixture f;
        f.setAnswer(messages(5), QJsonObject{{"id", 7}, {"assigned_user_id", QJsonValue::Null}});
        ChatPane& pane = f.open(QJsonObject{{"id", 7}, {"assigned_user_id", QJsonValue::Null}});
        f.waitForLoads();
        f.messagesReply.delayBeforeHeadMs = 300;
        startDetached(pane.load(true));
        QVERIFY(pane.isLoadInFlight());
        f.server.setHandler([&f](const TestHttpServer::Request& request) {
            if (request.method == "POST")
                f.setAnswer(messages(5), kAssigned);
            return request.path.endsWith("/messages") ? f.messagesReply : f.otherReply;
        });
        await(pane.join());
        QTRY_VERIFY(pane.isAssigned());
        f.waitForLoads();
        QVERIFY(pane.findChild<ComposerRow*>());
    }

    void closeAsksFirstAndCancelSendsNothing() {
        Fixture f;
        ChatPane& pane = f.open();
        f.waitForLoads();
        f.server.clearRequests();

        pane.onMenuChoice(ChatAction::Close);
        QTRY_VERIFY(f.dialog());
        QCOMPARE(f.dialog()->titleText(), QStringLiteral("Close chat?"));
        QCOMPARE(f.dialog()->bodyText(), QStringLiteral("The visitor will see the chat as ended."));
        QCOMPARE(f.dialog()->confirmButton()->text(), QStringLiteral("Close"));
        f.dialog()->cancelButton()->click();
        QTRY_VERIFY(!f.dialog());
        pane.onMenuChoice(ChatAction::Close);
        QTRY_VERIFY(f.dialog());
        QTest::keyClick(f.dialog(), Qt::Key_Escape);
        QTRY_VERIFY(!f.dialog());

        pane.onMenuChoice(ChatAction::Close);
        QTRY_VERIFY(f.dialog());
        f.dialog()->confirmButton()->click();
        QTRY_COMPARE(f.pageCloses, 1);
        // Closing waits for the service's answer; a request of the cancelled questions, sent
        // before this one, would be on the record by now.
        QCOMPARE(f.posts(), QList<QByteArray>({"POST /api/conversations/7/close"}));
        QVERIFY(!ChatPane::memory().messages.contains(7));
        QVERIFY(!ChatPane::memory().conversations.contains(7));
    }

    void deleteAsksInRedWithCancelAsDefaultAndLetsGo() {
        Fixture f;
        ChatPane& pane = f.open();
        f.waitForLoads();
        f.server.clearRequests();

        pane.onMenuChoice(ChatAction::Delete);
        QTRY_VERIFY(f.dialog());
        QCOMPARE(f.dialog()->titleText(), QStringLiteral("Delete chat?"));
        QCOMPARE(f.dialog()->bodyText(),
                 QStringLiteral("This permanently deletes the conversation and all messages."));
        QCOMPARE(f.dialog()->confirmButton()->text(), QStringLiteral("Delete"));
        QVERIFY(f.dialog()->confirmButton()->styleSheet().contains(QStringLiteral("#dc2626")));
        QVERIFY(f.dialog()->cancelButton()->isDefault());
        QVERIFY(!f.dialog()->confirmButton()->isDefault());
        f.dialog()->confirmButton()->click();
        QTRY_COMPARE(f.deletions, QList<qint64>{7});
        QCOMPARE(f.pageCloses, 1);
        QCOMPARE(f.posts(), QList<QByteArray>({"DELETE /api/conversations/7"}));
        QVERIFY(!ChatPane::memory().messages.contains(7));
        // The pane asks the service nothing more about a conversation that is gone.
        // A load waits for its answer, so what it asked is on the record once it ends.
        const auto before = f.server.requests().size();
        await(pane.load(true));
        QCOMPARE(f.server.requests().size(), before);
    }

    void banShowsTheIpOrUnknownIp_data() {
        QTest::addColumn<QJsonValue>("ip");
        QTest::addColumn<QString>("text");
        QTest::newRow("address") << QJsonValue("203.0.113.9") << "203.0.113.9";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "Unknown IP";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "Unknown IP";
    }
    void banShowsTheIpOrUnknownIp() {
        QFETCH(QJsonValue, ip);
        Fixture f;
        QJsonObject initial{{"id", 7}};
        if (!ip.isUndefined())
            initial.insert("ip_address", ip);
        f.setAnswer(messages(3), kAssigned);
        ChatPane& pane = f.open(initial);
        f.waitForLoads();
        f.server.clearRequests();
        pane.onMenuChoice(ChatAction::Ban);
        QTRY_VERIFY(f.dialog());
        QCOMPARE(f.dialog()->titleText(), QStringLiteral("Ban visitor IP?"));
        QTEST(f.dialog()->bodyText(), "text");
        QCOMPARE(f.dialog()->confirmButton()->text(), QStringLiteral("Ban"));
        f.dialog()->confirmButton()->click();
        QTRY_VERIFY(f.paths().size() >= 2);
        QCOMPARE(f.paths().mid(0, 2),
                 QList<QByteArray>({"POST /api/conversations/7/ban", "GET /api/conversations/7/messages"}));
    }

    void reopenRunsAtOnce() {
        Fixture f;
        ChatPane& pane = f.open();
        f.waitForLoads();
        f.server.clearRequests();
        pane.onMenuChoice(ChatAction::Reopen);
        QTRY_VERIFY(f.paths().size() >= 2);
        QVERIFY(!f.dialog());
        QCOMPARE(f.paths().mid(0, 2), QList<QByteArray>({"POST /api/conversations/7/reopen",
                                                         "GET /api/conversations/7/messages"}));
    }

    // The emoji panel or a file makes the composer taller: the newest message stays in view,
    // unless the agent had scrolled up to read.
    void theNewestMessageStaysInViewWhenTheComposerGrows() {
        Fixture f;
        f.open();
        f.waitForLoads();
        QTRY_VERIFY(f.scrollBar()->maximum() > 0);
        QTRY_COMPARE(f.scrollBar()->value(), f.scrollBar()->maximum());
        const int before = f.scrollBar()->maximum();
        FrameWaiter frames(f.pane.get());
        f.composer()->setEmojiOpen(true);
        QTRY_VERIFY(f.scrollBar()->maximum() > before);
        // The jump comes with the frames that follow; the same wait shows none comes below.
        QVERIFY(frames.settle());
        QCOMPARE(f.scrollBar()->value(), f.scrollBar()->maximum());

        const int grown = f.scrollBar()->maximum();
        f.composer()->setEmojiOpen(false);
        QTRY_VERIFY(f.scrollBar()->maximum() < grown);
        const int closed = f.scrollBar()->maximum();
        f.scrollBar()->setValue(0);
        f.composer()->setAttachedFile(PickedFile{QStringLiteral("a.txt"), 1, "a", std::nullopt});
        QTRY_VERIFY(f.scrollBar()->maximum() > closed);
        QVERIFY(frames.settle());
        QCOMPARE(f.scrollBar()->value(), 0);
    }

    // The attach dialog runs no event loop of its own: when the conversation goes while it is
    // open (another chat opened from a notification, the session ended), the dialog goes with it
    // and the waiting task ends without touching the dead view.
    void theViewCanGoWhileTheAttachDialogIsOpen() {
        Fixture f;
        f.open();
        f.waitForLoads();
        bool ended = false;
        startDetached([](QCoro::Task<void> pick, bool* done) -> QCoro::Task<void> {
            co_await std::move(pick);
            *done = true;
        }(f.composer()->pickFile(), &ended));
        QTRY_VERIFY(f.pane->findChild<QFileDialog*>() && f.pane->findChild<QFileDialog*>()->isVisible());
        QVERIFY(!ended);
        QPointer<QFileDialog> dialog = f.pane->findChild<QFileDialog*>();
        f.pane.reset();
        QTRY_VERIFY(ended);
        QVERIFY(!dialog);
    }

    // "Retry" under the red bubble sends it again in its place; no second red bubble.
    void retryUnderAFailedBubbleSendsItAgainInItsPlace() {
        Fixture f;
        ChatPane& pane = f.open();
        f.waitForLoads();
        f.otherReply = Reply{.status = 503, .body = R"({"message":"Connection refused"})"};
        f.send(QStringLiteral("Are you there?"));
        QTRY_VERIFY(pane.messages().last().toObject().value("_failed").toBool());
        QCOMPARE(f.composer()->text(), QStringLiteral("Are you there?"));

        f.otherReply = Reply{.body = R"({"message":{"id":900}})", .delayBeforeHeadMs = 300};
        MessageList* list = pane.messageView();
        const int row = static_cast<int>(pane.messages().size()) - 1;
        QTRY_VERIFY(list->retryRect(row) &&
                    list->viewport()->rect().contains(list->retryRect(row)->center()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->retryRect(row)->center());
        int bubbles = 0;
        for (const QJsonValue message : pane.messages())
            bubbles += message.toObject().value("body").toString() == QStringLiteral("Are you there?");
        QCOMPARE(bubbles, 1);
        QCOMPARE(pane.pendingLocals().size(), 1);
        QCOMPARE(f.composer()->text(), QString());
        QTRY_VERIFY(pane.pendingLocals().isEmpty());
        QCOMPARE(f.posts().count("POST /api/conversations/7/reply"), 2);
    }

    // The error of a failed send stands above the reply field, also when the composer grows.
    void theErrorStandsAboveTheReplyField() {
        Fixture f;
        ChatPane& pane = f.open();
        f.waitForLoads();
        f.otherReply = Reply{.status = 503, .body = R"({"message":"Connection refused"})"};
        f.send(QStringLiteral("Are you there?"));
        QTRY_COMPARE(Snack::currentText(&pane), QStringLiteral("Connection refused"));
        auto* bar = pane.window()->findChild<QWidget*>(QStringLiteral("SnackBar"));
        QVERIFY(bar && bar->isVisible());
        const auto fieldTop = [&f, &pane] { return f.composer()->mapTo(pane.window(), QPoint(0, 0)).y(); };
        QVERIFY2(bar->geometry().bottom() < fieldTop(),
                 qPrintable(QStringLiteral("%1 / %2").arg(bar->geometry().bottom()).arg(fieldTop())));
        const int before = fieldTop();
        f.composer()->setEmojiOpen(true);
        QTRY_VERIFY(fieldTop() < before);
        QTRY_VERIFY(bar->geometry().bottom() < fieldTop());
    }

    // Each accepted action says so at once, and the menu offers what fits the new status.
    void actionsSayWhatHappened_data() {
        QTest::addColumn<ChatAction>("action");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("offered");
        QTest::newRow("close") << ChatAction::Close << "Chat closed"
                               << "Reopen chat";
        QTest::newRow("reopen") << ChatAction::Reopen << "Chat reopened"
                                << "Close chat";
        QTest::newRow("ban") << ChatAction::Ban << "Visitor banned"
                             << "Close chat";
    }
    void actionsSayWhatHappened() {
        QFETCH(ChatAction, action);
        QFETCH(QString, offered);
        Fixture f;
        f.setAnswer(messages(3), QJsonObject{{"id", 7},
                                             {"status", action == ChatAction::Reopen ? "closed" : "open"},
                                             {"assigned_user_id", 1}});
        ChatPane& pane = f.open();
        f.waitForLoads();
        // The next load is slow: the header must not wait for it.
        f.messagesReply.delayBeforeHeadMs = 3000;
        startDetached(pane.action(action));
        QTRY_VERIFY(!Snack::currentText(&pane).isEmpty());
        QTEST(Snack::currentText(&pane), "snack");
        std::unique_ptr<QMenu> menu(pane.header()->buildMenu());
        QStringList titles;
        for (const QAction* item : menu->actions())
            titles << item->text();
        QVERIFY2(titles.contains(offered), qPrintable(titles.join(',')));
    }

    // A refused action shows its full text form, "Exception: " included; caches and the view stay.
    void aRefusedActionShowsTheFullText_data() {
        QTest::addColumn<ChatAction>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("snack");
        QTest::newRow("close with a message")
            << ChatAction::Close << 403 << QByteArray(R"({"message":"Not yours"})") << "Exception: Not yours";
        QTest::newRow("delete without a message")
            << ChatAction::Delete << 500 << QByteArray("{}") << "Exception: Request failed (500)";
    }
    void aRefusedActionShowsTheFullText() {
        QFETCH(ChatAction, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Fixture f;
        ChatPane& pane = f.open();
        f.waitForLoads();
        f.otherReply = Reply{.status = status, .body = body};
        await(pane.action(action));
        QTEST(Snack::currentText(&pane), "snack");
        QCOMPARE(f.pageCloses, 0);
        QVERIFY(f.deletions.isEmpty());
        QVERIFY(ChatPane::memory().messages.contains(7));
    }

    void headerShowsTheVisitorAndTheMenuByStatus() {
        Fixture f;
        f.setAnswer(messages(3),
                    QJsonObject{{"id", 7},
                                {"status", "closed"},
                                {"assigned_user_id", 1},
                                {"visitor", QJsonObject{{"city", "Lyon"}, {"country", "France"}}}});
        ChatPane& pane = f.open(QJsonObject{{"id", 7}, {"status", "open"}, {"visitor_name", "Inbox Ana"}});
        ChatHeader* header = pane.header();
        QCOMPARE(header->nameText(), QStringLiteral("Inbox Ana"));
        QCOMPARE(header->infoText(), QStringLiteral("Page: /"));
        QVERIFY(!header->backButton());
        QCOMPARE(header->detailsButton()->toolTip(), QStringLiteral("Visitor details"));
        QCOMPARE(header->menuButton()->toolTip(), QStringLiteral("Chat actions"));
        auto titles = [header] {
            QStringList result;
            std::unique_ptr<QMenu> menu(header->buildMenu());
            for (const QAction* action : menu->actions())
                result << action->text() + QLatin1Char('=') + action->data().toString();
            return result;
        };
        QCOMPARE(titles(), QStringList({"Visitor details=details", "Close chat=close", "Delete chat=delete",
                                        "Ban IP=ban"}));

        f.waitForLoads();
        // The service's visitor has no name: the header falls back to the shell's title.
        QCOMPARE(header->nameText(), QStringLiteral("Ana"));
        QCOMPARE(header->infoText(), QStringLiteral("Lyon France · Page: /"));
        QCOMPARE(titles(), QStringList({"Visitor details=details", "Reopen chat=reopen", "Delete chat=delete",
                                        "Ban IP=ban"}));
    }

    void detailsSheetShowsTheRowsAndCloses() {
        Fixture f;
        f.setAnswer(messages(3),
                    QJsonObject{{"id", 7},
                                {"assigned_user_id", 1},
                                {"visitor", QJsonObject{{"os", "Darwin"}, {"email", "z@x.test"}}}});
        ChatPane& pane = f.open();
        f.waitForLoads();
        pane.header()->detailsButton()->click();
        VisitorDetailsSheet* sheet = VisitorDetailsSheet::current(&pane);
        QVERIFY(sheet && sheet->isVisible());
        // Named as everywhere else, so that its avatar has the same initial and colour.
        QCOMPARE(sheet->avatarName(), QStringLiteral("Visitor"));
        QCOMPARE(sheet->rows().size(), 10);
        QCOMPARE(sheet->rows()[0].value, QStringLiteral("Visitor"));
        QCOMPARE(sheet->rows()[1].value, QStringLiteral("z@x.test"));
        QCOMPARE(sheet->rows()[4].icon, chat::osIconName(chat::OsKind::Mac));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!VisitorDetailsSheet::current(&pane));
    }
};

QTEST_MAIN(ChatPaneTest)
#include "chat_pane_test.moc"
