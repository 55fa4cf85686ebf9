// The background poller against a scripted service: what it remembers, when it raises its one
// heads-up, and what it leaves alone on failures.
#include "alerts/AppNotifications.h"
#include "alerts/BackgroundInbox.h"
#include "alerts/SettingsStore.h"
#include "support/Fixtures.h"
#include "support/RecordingNotificationService.h"
#include "support/TestHttpServer.h"

#include <QJsonDocument>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// Joins ready-made JSON objects into the service's list answer. The items go in unescaped, so
// several must already be separated by commas; a malformed item would turn its row into a bad-JSON
// case.
QByteArray answer(const QByteArray& items) {
    return R"({"conversations":[)" + items + "]}";
}

// Open conversations, as the service lists them.
const QByteArray kAnn =
    R"({"id":1,"message_count":2,"last_message_at":"t1","visitor_name":"Ann","last_sender_type":"visitor","last_visitor_message_id":11})";
const QByteArray kBen =
    R"({"id":2,"message_count":3,"last_message_at":"t2","visitor_name":"Ben","last_sender_type":"agent","last_visitor_message_id":21})";
// Has no last_visitor_message_id; kMemory3 expects such a chat to be remembered with 0.
const QByteArray kCid =
    R"({"id":3,"message_count":1,"last_message_at":"t3","visitor_name":"Cid","last_sender_type":"visitor"})";
// The same chat as kBen one visitor message later: the count goes from 3 to 4 and the last visitor
// message from 21 to 22.
const QByteArray kBenWrote =
    R"({"id":2,"message_count":4,"last_message_at":"t4","visitor_name":"Ben","last_sender_type":"visitor","last_visitor_message_id":22})";
// A chat nobody has written in yet. With no last_message_at and no visitor message id, the rows
// expect an empty lastAt and 0 in the memory.
const QByteArray kDee = R"({"id":4,"message_count":0,"visitor_name":"Dee"})";

// The poller's memory after seeing Ann, Ben and Cid.
const QByteArray kMemory3 = R"({"1":{"count":2,"lastAt":"t1","lastVisitorMsgId":11,"newPlayed":true},)"
                            R"("2":{"count":3,"lastAt":"t2","lastVisitorMsgId":21,"newPlayed":true},)"
                            R"("3":{"count":1,"lastAt":"t3","lastVisitorMsgId":0,"newPlayed":true}})";

// The names under which the stored data lives, spelled out: a renamed key would lose every
// agent's stored state, and a test that read the program's own constant would not notice.
const QString kKnownConversations = QStringLiteral("bg_known_conversations_v3");
const QString kNotificationId = QStringLiteral("bg_notification_id");
const QString kBeep = QStringLiteral("beep_enabled");
const QString kPush = QStringLiteral("push_enabled");

// A missing key reads as "(absent)", so a comparison can tell it from a stored empty text.
QByteArray memoryOf(const Preferences& preferences) {
    const std::optional<QString> text = preferences.text(kKnownConversations);
    return text ? text->toUtf8() : QByteArray("(absent)");
}

} // namespace

class BackgroundInboxTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        server = startScriptedService(QStringLiteral("tok-1"));
        // The cast is unchecked: the platform's preferences must be a MemoryPreferences by this
        // point.
        preferences = &static_cast<MemoryPreferences&>(Platform::preferences());
        auto recording = std::make_unique<RecordingNotificationService>();
        // The raw pointer has to be taken before the move, which hands ownership over and leaves
        // `recording` empty.
        notifications = recording.get();
        AppNotifications::installService(std::move(recording));
    }

    void cleanup() {
        // From here on `notifications` must be treated as dangling, until init() points it at the
        // next service.
        AppNotifications::installService(nullptr);
        server.reset();
    }

    void poll_data() {
        QTest::addColumn<QByteArray>("memory"); // "" = none
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("notify");
        // One heads-up per line, as id|title|text|sound or silent. Without a stored id the first
        // one is 2001.
        QTest::addColumn<QString>("shown");          // "" = nothing
        QTest::addColumn<QByteArray>("memoryAfter"); // "same" = unchanged

        // All three chats are unknown, yet none is raised: with no memory a poll cannot tell new
        // chats from old ones, so it only takes stock.
        QTest::newRow("empty memory, three open: records, shows nothing")
            << QByteArray() << 200 << answer(kAnn + "," + kBen + "," + kCid) << true << "" << kMemory3;
        // Two events in one answer give one heads-up, for Dee. Ben's entry still moves on to
        // message 22, and Cid, missing from the answer, drops out of the memory.
        QTest::newRow("new one first, known one wrote: one heads-up for the new chat")
            << kMemory3 << 200 << answer(kDee + "," + kAnn + "," + kBenWrote) << true
            << "2001|New chat|Dee started a conversation|sound"
            << QByteArray(R"({"1":{"count":2,"lastAt":"t1","lastVisitorMsgId":11,"newPlayed":true},)"
                          R"("2":{"count":4,"lastAt":"t4","lastVisitorMsgId":22,"newPlayed":true},)"
                          R"("4":{"count":0,"lastAt":"","lastVisitorMsgId":0,"newPlayed":true}})");
        // Ben's visitor message id rises from 21 to 22, which is the news here. Ann last heard
        // from a visitor too, but her id is still 11, so she stays quiet.
        QTest::newRow("visitor wrote in a known one")
            << kMemory3 << 200 << answer(kAnn + "," + kBenWrote) << true
            << "2001|Ben|New message from Ben|sound"
            << QByteArray(R"({"1":{"count":2,"lastAt":"t1","lastVisitorMsgId":11,"newPlayed":true},)"
                          R"("2":{"count":4,"lastAt":"t4","lastVisitorMsgId":22,"newPlayed":true}})");
        // Dee would be raised if notify were true; the memory is brought up to date all the same.
        QTest::newRow("without notify: records only")
            << kMemory3 << 200 << answer(kDee) << false << ""
            << QByteArray(R"({"4":{"count":0,"lastAt":"","lastVisitorMsgId":0,"newPlayed":true}})");
        QTest::newRow("nothing new") << kMemory3 << 200 << answer(kAnn + "," + kBen + "," + kCid) << true
                                     << "" << kMemory3;
        // The only item is skipped, so the list counts as empty and the memory becomes {}, not
        // "same": the three known chats are no longer open.
        QTest::newRow("ids that are texts are skipped")
            << kMemory3 << 200 << answer(R"({"id":"9","visitor_name":"Eve"})") << true << ""
            << QByteArray("{}");
        // The body is a valid list that would change the memory, so it is the status alone that
        // keeps it as it was.
        QTest::newRow("status 401: memory stays")
            << kMemory3 << 401 << answer(kDee) << true << "" << QByteArray("same");
        QTest::newRow("status 500: memory stays")
            << kMemory3 << 500 << QByteArray("oops") << true << "" << QByteArray("same");
        QTest::newRow("not JSON: memory stays")
            << kMemory3 << 200 << QByteArray("<html>") << true << "" << QByteArray("same");
        // Taking the object for an empty list would wipe the memory, and the next poll would have
        // lost track of the known chats.
        QTest::newRow("conversations not a list: memory stays")
            << kMemory3 << 200 << QByteArray(R"({"conversations":{}})") << true << "" << QByteArray("same");
        // Like the first row, this poll only records: Dee is not raised, and the broken text is
        // replaced by a readable one.
        QTest::newRow("unreadable memory counts as empty")
            << QByteArray("{broken") << 200 << answer(kDee) << true << ""
            << QByteArray(R"({"4":{"count":0,"lastAt":"","lastVisitorMsgId":0,"newPlayed":true}})");
    }

    void poll() {
        QFETCH(QByteArray, memory);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, notify);
        QFETCH(QString, shown);
        QFETCH(QByteArray, memoryAfter);
        // A row without memory leaves the key unset instead of storing an empty text.
        if (!memory.isEmpty())
            preferences->setText(kKnownConversations, QString::fromUtf8(memory));
        server->setFallback({.status = status, .body = body});

        await(BackgroundInbox::pollAndNotify(notify));

        // Holds for the failing rows as well: a poll asks once and does not try again by itself.
        QCOMPARE(server->requests().size(), 1);
        const TestHttpServer::Request& sent = server->requests().first();
        QCOMPARE(sent.path, QByteArray("/api/conversations?status=open"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QCOMPARE(notifications->shown.join(u'\n'), shown);
        // "same" stands for the row's own starting memory, so those rows need not repeat it.
        QCOMPARE(memoryOf(*preferences), memoryAfter == "same" ? memory : memoryAfter);
        // Permission is checked only where something was shown; the silent rows leave it open
        // whether it was asked for.
        if (!shown.isEmpty())
            QVERIFY(notifications->askedPermission);
        QVERIFY(notifications->cancelled.isEmpty());
    }

    void switchesAndToken_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("shown");

        QTest::newRow("sound off: silent heads-up")
            << "beep off" << 1 << "2001|New chat|Dee started a conversation|silent";
        QTest::newRow("notifications off: no request") << "push off" << 0 << "";
        QTest::newRow("no token: no request") << "no token" << 0 << "";
        QTest::newRow("ids continue from the stored one")
            << "id 2041" << 1 << "2042|New chat|Dee started a conversation|sound";
    }

    void switchesAndToken() {
        QFETCH(QString, setup);
        QFETCH(int, requests);
        QFETCH(QString, shown);
        // The memory must be filled first. On an empty one Dee would only be recorded, and the
        // rows that expect a heads-up would fail.
        preferences->setText(kKnownConversations, QString::fromUtf8(kMemory3));
        // Each setup text from the data rows needs its branch here; one that matches none would
        // run with the default settings.
        if (setup == u"beep off")
            preferences->setBoolean(kBeep, false);
        else if (setup == u"push off")
            preferences->setBoolean(kPush, false);
        else if (setup == u"no token")
            await(Api::saveToken(std::nullopt));
        else if (setup == u"id 2041")
            preferences->setInteger(kNotificationId, 2041);
        server->setFallback({.body = answer(kDee)});
        await(BackgroundInbox::pollAndNotify(true));
        QCOMPARE(server->requests().size(), requests);
        QCOMPARE(notifications->shown.join(u'\n'), shown);
    }

    // Sign-out forgets the memory: the poll after it only records, the one after that notifies.
    void signOutStartsOver() {
        server->setFallback({.body = answer(kAnn)});
        await(BackgroundInbox::pollAndNotify(true));
        // The second poll sees the same Ann and must stay silent; only the first one had no memory
        // to compare with.
        await(BackgroundInbox::pollAndNotify(true));
        await(AppNotifications::stopKeepAlive());
        QVERIFY(!preferences->contains(kKnownConversations));
        // Dee is the probe: had Ann's entry survived the sign-out, Dee would count as new and be
        // raised here.
        server->setFallback({.body = answer(kAnn + "," + kDee)});
        await(BackgroundInbox::pollAndNotify(true));
        QVERIFY(notifications->shown.isEmpty());
        server->setFallback({.body = answer(kAnn + "," + kDee + "," + kCid)});
        await(BackgroundInbox::pollAndNotify(true));
        // Cid gets 2001, so the silent polls before it used up no id.
        QCOMPARE(notifications->shown, QStringList{"2001|New chat|Cid started a conversation|sound"});
        QCOMPARE(preferences->integer(kNotificationId), std::optional<qint64>(2001));
    }

    // The token goes to the service only: a redirect elsewhere is not followed.
    void redirectIsNotFollowed() {
        TestHttpServer elsewhere;
        // This answer would be recorded if the redirect were followed, so the missing memory below
        // confirms that it never arrived.
        elsewhere.setFallback({.body = answer(kAnn)});
        server->setFallback({.status = 302,
                             .body = "",
                             .location = (elsewhere.baseUrl() + "/api/conversations?status=open").toUtf8()});
        await(BackgroundInbox::pollAndNotify(true));
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(elsewhere.requests().size(), 0);
        QVERIFY(!preferences->contains(kKnownConversations));
    }

    void slowServiceIsGivenUp() {
        // Needs a name: an unnamed temporary would be destroyed at the end of this line, before
        // the poll starts.
        const ScaledTime fast(0.01);
        preferences->setText(kKnownConversations, QString::fromUtf8(kMemory3));
        server->setFallback({.noAnswer = true});
        await(BackgroundInbox::pollAndNotify(true));
        QCOMPARE(memoryOf(*preferences), kMemory3);
    }

    // Repeat events do not overlap; each one that ran reports its tick, also after a failure.
    void taskHandlerTicks() {
        std::unique_ptr<TamsorelTaskHandler> handler = tamsorelForegroundCallback();
        QList<QJsonObject> ticks;
        handler->sendToMain = [&ticks](const QJsonObject& message) { ticks << message; };
        // The 150 ms delay keeps the first repeat event waiting for its answer while the second
        // one comes in.
        server->setFallback({.body = answer(kAnn), .delayBeforeHeadMs = 150});
        await(handler->onStart());
        QVERIFY(preferences->contains(kKnownConversations));

        // A fixed moment shows that the tick carries the event's own time and not the clock's.
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        // Kept and not awaited, so that the next event meets a poll still under way.
        auto running = handler->onRepeatEvent(first);
        QVERIFY(handler->isBusy());
        // Returns without a request or a tick of its own, as the counts below show.
        await(handler->onRepeatEvent(first.addSecs(5)));
        await(std::move(running));
        QVERIFY(!handler->isBusy());
        QCOMPARE(ticks.size(), 1);
        QCOMPARE(ticks.first().value("tick").toInteger(), first.toMSecsSinceEpoch());
        // One request from onStart() and one from the first repeat event.
        QCOMPARE(server->requests().size(), 2);

        server->setFallback({.status = 500});
        await(handler->onRepeatEvent(first.addSecs(10)));
        QCOMPARE(ticks.size(), 2);
        // The failed poll must also clear the busy mark, or later repeat events would be turned
        // away.
        QVERIFY(!handler->isBusy());

        // The first call yields the task, the second runs it. The service still answers 500 here,
        // and the task reports true nonetheless.
        QVERIFY(await(tamsorelBackgroundCallback()()));
    }

private:
    std::unique_ptr<TestHttpServer> server;
    MemoryPreferences* preferences = nullptr;
    RecordingNotificationService* notifications = nullptr;
};

// The poller needs an event loop for its requests but no windows, so the test runs without a GUI
// application.
QTEST_GUILESS_MAIN(BackgroundInboxTest)
#include "background_inbox_test.moc"
