// The alert engine's promise, as scripts of list passes and conversation-view reports: which
// sounds play and which desktop texts come back, once each, and what the stored records hold.
#include "alerts/AgentSounds.h"
#include "alerts/AlertEngine.h"
#include "alerts/AlertRecordFile.h"
#include "alerts/SettingsStore.h"
#include "support/Fixtures.h"
#include "support/RecordingSoundOutput.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// One inbox list item as the service sends it.
QJsonObject conv(QJsonValue id, qint64 count, qint64 vid, const QString& name = QStringLiteral("Ann"),
                 const QString& lastSender = QStringLiteral("visitor")) {
    // The count doubles as the minute, padded to two digits: a count of 5 gives 07:05, so a grown
    // count also brings a later time. Counts from 60 on would no longer give a valid time.
    QJsonObject item{
        {"id", id},
        {"message_count", count},
        {"visitor_name", name},
        {"last_sender_type", lastSender},
        {"last_message_at", QStringLiteral("2026-12-15T07:%1:00Z").arg(count, 2, 10, QChar(u'0'))}};
    // With a vid of 0 the key is left out rather than sent as 0, so the engine has to go by the
    // count and the last sender.
    if (vid > 0)
        item.insert("last_visitor_message_id", vid);
    return item;
}

// A conversation record without visitor message ids, as an older service sends it.
QJsonObject countOnly(qint64 id, qint64 count, const QString& lastSender = QStringLiteral("visitor")) {
    return conv(id, count, 0, QStringLiteral("Ann"), lastSender);
}

// One step of a script, with what it is expected to bring about. The helpers below fill it by
// position, so a field added or moved here must be followed in each of them.
struct Step {
    enum Kind { List, View, Filter, Mute, Unmute, Restart };
    Kind kind = List;
    QJsonArray list;
    qint64 conversation = 0;
    QList<qint64> ids;
    // Compared in order: "new" before "incoming" is part of the expectation. An empty list on a
    // List or View step demands silence.
    QStringList sounds;
    // The view's message count: 0 for unknown.
    qint64 count = 0;
    QString title; // "" = absent
    QString body;
};

// A pass over the inbox. Leaving out the sounds and texts means that the pass must be silent and
// must give no desktop text.
Step list(QJsonArray items, QStringList sounds = {}, QString title = {}, QString body = {}) {
    return {Step::List, std::move(items), 0, {}, std::move(sounds), 0, std::move(title), std::move(body)};
}
// A report from the open conversation. It expects no texts, as the runner compares nothing but
// sounds for it.
Step view(qint64 conversation, QList<qint64> ids, QStringList sounds = {}, qint64 count = 0) {
    return {Step::View, {}, conversation, std::move(ids), std::move(sounds), count, {}, {}};
}
// A step that changes the engine's surroundings; the runner checks nothing after it, so its effect
// shows in the steps that follow.
Step control(Step::Kind kind) {
    return {kind, {}, 0, {}, {}, 0, {}, {}};
}

// The name becomes the tag of the test row, so it should be unique and say what is promised.
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Message ids start with the digit of their conversation, so the next message of conversation 1 is
// 12. Scripts that open with this list use it as their silent baseline.
const QJsonArray threeKnown{conv(1, 3, 11), conv(2, 5, 21), conv(3, 2, 31)};

const std::vector<Scenario>& scenarios() {
    // Each script starts from empty records, so its first list pass is a baseline that plays
    // nothing. Take the one without ids where the view is first: the list gives count 4, the view
    // reports 501 with count 5 and beeps, and the list that then reaches 5 stays silent because
    // that count is already accounted for. Without the count in the view's report, nothing would
    // tie 501 to the list's growth from 4 to 5.
    static const std::vector<Scenario> all{
        {"baseline of three is silent; a fourth announces itself",
         {list(threeKnown),
          list({conv(1, 3, 11), conv(2, 5, 21), conv(3, 2, 31), conv(4, 0, 0, "Dana", "")}, {"new"},
               "New chat", "Dana started a conversation"),
          list({conv(1, 3, 11), conv(2, 5, 21), conv(3, 2, 31), conv(4, 0, 0, "Dana", "")})}},
        {"new conversation with a first text: new visitor, incoming chat, no beep",
         {list(threeKnown),
          list({conv(5, 1, 51, "Eve")}, {"new", "incoming"}, "New chat", "Eve started a conversation"),
          list({conv(5, 1, 51, "Eve")})}},
        {"first text of a known conversation: incoming chat only",
         {list({conv(6, 0, 0, "Finn", "")}),
          list({conv(6, 1, 61, "Finn")}, {"incoming"}, "Finn", "New message from Finn"),
          list({conv(6, 2, 62, "Finn")}, {"beep"})}},
        {"two messages of one conversation between passes: one beep",
         {list(threeKnown), list({conv(1, 5, 13), conv(2, 5, 21), conv(3, 2, 31)}, {"beep"})}},
        {"messages in three conversations in one pass: one beep",
         {list(threeKnown), list({conv(1, 4, 12), conv(2, 6, 22), conv(3, 3, 32)}, {"beep"})}},
        {"view reports 501 before the list: one beep from the view",
         {list({conv(12, 4, 500)}), view(12, {501}, {"beep"}), list({conv(12, 5, 501)}), view(12, {501})}},
        {"list sees 501 before the view: one beep from the list",
         {list({conv(12, 4, 500)}), list({conv(12, 5, 501)}, {"beep"}), view(12, {501})}},
        {"list without ids, view first: one beep from the view",
         {list({countOnly(12, 4)}), view(12, {501}, {"beep"}, 5), list({countOnly(12, 5)}),
          view(12, {501}, {}, 5), list({countOnly(12, 5)})}},
        {"list without ids first: one beep from the list, the view stays silent",
         {list({countOnly(12, 4)}), list({countOnly(12, 5)}, {"beep"}), view(12, {501}, {}, 5),
          list({countOnly(12, 5)})}},
        {"view with ids and counts, list with ids, view first: one beep",
         {list({conv(12, 4, 500)}), view(12, {501}, {"beep"}, 5), list({conv(12, 5, 501)})}},
        {"view with ids and counts, list with ids, list first: one beep",
         {list({conv(12, 4, 500)}), list({conv(12, 5, 501)}, {"beep"}), view(12, {501}, {}, 5)}},
        {"list without ids: the view's next message after a counted one beeps again",
         {list({countOnly(12, 4)}), list({countOnly(12, 5)}, {"beep"}), view(12, {501}, {}, 5),
          view(12, {502}, {"beep"}, 6), list({countOnly(12, 6)}), list({countOnly(12, 7, "agent")})}},
        {"a list pass covers two messages; the view's late report of the older one stays silent",
         {list({conv(12, 4, 500)}), list({conv(12, 6, 502)}, {"beep"}), view(12, {501}), view(12, {502})}},
        {"view reports the first text of a known conversation: incoming chat, no beep",
         {list({conv(7, 0, 0, "Gus", "")}), view(7, {70}, {"incoming"}), list({conv(7, 1, 70, "Gus")}),
          view(7, {71}, {"beep"})}},
        {"no ids: a count increase beeps, a second one within 1.2 s does not",
         {list({countOnly(8, 3)}), list({countOnly(8, 4)}, {"beep"}), list({countOnly(8, 5)}),
          list({countOnly(8, 6, "agent")})}},
        {"master switch off: nothing plays, texts come back, nothing replays later",
         {list(threeKnown), control(Step::Mute),
          list({conv(1, 4, 12), conv(2, 5, 21), conv(3, 2, 31), conv(9, 1, 91, "Hal")}, {}, "New chat",
               "Hal started a conversation"),
          view(1, {12}), control(Step::Unmute),
          list({conv(1, 4, 12), conv(2, 5, 21), conv(3, 2, 31), conv(9, 1, 91, "Hal")}), view(1, {12})}},
        {"filter changed to closed: that pass is silent, the next is normal",
         {list(threeKnown), control(Step::Filter), list({conv(20, 2, 201, "Ivy"), conv(1, 4, 12)}),
          list({conv(20, 3, 202, "Ivy"), conv(1, 4, 12)}, {"beep"})}},
        {"the first pass consumes a filter change before it; the next one plays",
         {control(Step::Filter), list(threeKnown),
          list({conv(1, 4, 12), conv(2, 5, 21), conv(3, 2, 31)}, {"beep"})}},
        {"id as text is the same conversation; an unusable id is skipped",
         {list({conv(QStringLiteral("42"), 2, 420)}), list({conv(42, 3, 421)}, {"beep"}),
          list({conv(QStringLiteral("x42"), 1, 1, "Jo"), conv(QJsonValue(), 1, 2, "Jo")})}},
        {"records survive a restart: nothing replays, a new message beeps once",
         {list({conv(5, 0, 0, "Eve", "")}),
          list({conv(5, 0, 0, "Eve", ""), conv(10, 1, 101, "Kim")}, {"new", "incoming"}, "New chat",
               "Kim started a conversation"),
          control(Step::Restart), list({conv(5, 0, 0, "Eve", "")}),
          list({conv(5, 1, 55, "Eve"), conv(10, 1, 101, "Kim")}, {"incoming"}, "Eve", "New message from Eve"),
          list({conv(5, 1, 55, "Eve"), conv(10, 2, 102, "Kim")}, {"beep"})}},
    };
    return all;
}

void setMuted(bool muted) {
    // The preference says whether beeps are on, so it is the opposite of muted.
    Platform::preferences().setBoolean(SettingsStore::kBeepKey, !muted);
    // The store is loaded again after the write, and waited for, so that the next step already
    // runs under the new value.
    await(SettingsStore::instance().load());
}

} // namespace

// Scenario tests go through the static calls of AgentSounds, whose state outlives a single test
// and is reset in init(). The narrower ones use an AlertEngine of their own and look at its
// answers and records directly, with no sounds or files in between.
class AlertEngineTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so no scenario sees the records,
    // settings or sounds of the one before.
    void init() {
        // Has to come before setMuted(), which writes through the platform's preferences.
        installMemoryPlatform();
        setMuted(false);
        QVERIFY(dir.isValid());
        recordPath = dir.filePath(QStringLiteral("records.json"));
        // The restart comes before the deletions: it folds what the previous test left in the
        // journal into the file, which would bring a file deleted earlier back. The records are
        // not read until the first call after it, so that call finds none.
        AgentSounds::restartForTests(recordPath);
        QFile::remove(recordPath);
        QFile::remove(recordPath + AlertRecordFile::kJournalSuffix);
        AgentSounds::setSoundOutput(&sounds);
        // The recorder is a member and lives across tests; this drops whatever an earlier one left
        // unread.
        sounds.take();
    }

    // AgentSounds was given a pointer to a member of this object, so it is taken back before the
    // object can go away. This runs after a failed test too.
    void cleanup() { AgentSounds::setSoundOutput(nullptr); }

    void scenario_data() {
        QTest::addColumn<int>("index");
        // The row carries an index, which spares Scenario from being registered as a metatype.
        for (size_t i = 0; i < scenarios().size(); ++i)
            QTest::newRow(scenarios()[i].name) << static_cast<int>(i);
    }

    // Plays one script step by step. A failed check leaves the function at once, so the step named
    // in the message is the first that went wrong.
    void scenario() {
        QFETCH(int, index);
        int number = 0;
        for (const Step& step : scenarios()[static_cast<size_t>(index)].steps) {
            ++number;
            const QByteArray where = "step " + QByteArray::number(number);
            switch (step.kind) {
            case Step::List: {
                // Waiting for the whole pass, sounds included, is what lets the next line compare
                // everything it played.
                const AlertOutcome outcome = await(AgentSounds::notifyFromConversations(step.list));
                QVERIFY2(sounds.take() == step.sounds, where);
                // An absent text compares as an empty one here; the check on has_value() below
                // tells the two apart.
                QVERIFY2(outcome.title.value_or(QString()) == step.title, where);
                QVERIFY2(outcome.body.value_or(QString()) == step.body, where);
                // Holds with the master switch off as well: the flags say what the pass announces,
                // not what was heard, so a muted pass can still return a title.
                QVERIFY2(outcome.title.has_value() == (outcome.playNew || outcome.playIncoming), where);
                // The expected sounds can stand in for the flag only while sound is on. In the
                // muted scenario Hal's new chat expects no sounds although it is announced, so the
                // comparison is waived there.
                QVERIFY2(outcome.playNew == step.sounds.contains(QLatin1String("new")) ||
                             !SettingsStore::instance().beepEnabled(),
                         where);
                break;
            }
            case Step::View:
                await(AgentSounds::playIncomingMessage(step.conversation, step.ids, step.count));
                QVERIFY2(sounds.take() == step.sounds, where);
                break;
            case Step::Filter:
                // Lasts for one pass, which is silent but still records what it sees. In the
                // script with Ivy, conversation 20 first appears in the silent pass, so its next
                // message 202 gives a plain beep instead of "new" and "incoming".
                AgentSounds::setNextPassSuppressed(true);
                break;
            case Step::Mute:
                setMuted(true);
                break;
            case Step::Unmute:
                setMuted(false);
                break;
            case Step::Restart:
                // The same path is used again, so the engine must find its earlier records on
                // disk.
                AgentSounds::restartForTests(recordPath);
                break;
            }
        }
    }

    // Without ids the beeps of one conversation are spaced, not lost: once the gap has passed,
    // the next count increase beeps again.
    void fallbackBeepAfterTheGap() {
        // Shrinks the waits to a fiftieth: a gap of 1.2 s becomes 24 ms. The call that must stay
        // silent has to fall inside that shortened gap, so a smaller factor leaves it less room.
        const ScaledTime fast(0.02);
        await(AgentSounds::notifyFromConversations({countOnly(8, 3)}));
        await(AgentSounds::notifyFromConversations({countOnly(8, 4)}));
        QCOMPARE(sounds.take(), QStringList{"beep"});
        // With neither ids nor a count there is nothing to recognise the message by, so the time
        // since the last beep alone decides.
        await(AgentSounds::playIncomingMessage(8, {}));
        QCOMPARE(sounds.take(), QStringList{});
        // The wait follows the engine's own constant, with 20 ms to spare so that timer rounding
        // cannot end it inside the gap.
        QTest::qWait(static_cast<int>(Timing::scaled(AlertEngine::kFallbackBeepGap).count()) + 20);
        await(AgentSounds::playIncomingMessage(8, {}));
        QCOMPARE(sounds.take(), QStringList{"beep"});
    }

    // The claims hold against both callers at once: the view's report and the list pass run
    // interleaved at their sound waits, and still each message gets one alert.
    void listAndViewInterleaved() {
        await(AgentSounds::notifyFromConversations({conv(12, 4, 500)}));
        // A sound that takes time keeps the first caller suspended while the second one runs; with
        // instant sounds the two would merely follow each other.
        sounds.setDuration(std::chrono::milliseconds(30));
        // Both tasks are started before either is awaited. The list covers everything up to 502
        // and the view names 501 and 502, so both claim the same messages and one beep must do for
        // them.
        auto fromList = AgentSounds::notifyFromConversations({conv(12, 6, 502)});
        auto fromView = AgentSounds::playIncomingMessage(12, {501, 502});
        await(std::move(fromList));
        await(std::move(fromView));
        QCOMPARE(sounds.take(), QStringList{"beep"});
    }

    // The view raises the watermark to a message id; the list that then sees the count grow
    // must not take it back down to a count, or the message would look new again.
    void watermarkNeverGoesDown() {
        AlertEngine engine;
        engine.takeListPass({conv(12, 4, 500)}, false);
        QCOMPARE(engine.takeViewMessages(12, {501}), AlertEngine::ViewAlert::Beep);
        const AlertEngine::Pass pass = engine.takeListPass({conv(12, 5, 501)}, false);
        // The count grew from 4 to 5, but 501 is no higher than the watermark the view left, so
        // the growth is no news.
        QCOMPARE(pass.beeps, 0);
        // A watermark replaced by the count would read 5 here, and 501 would pass as new the next
        // time.
        QCOMPARE(engine.record(12)->lastVisitorMsgId, 501);
        QCOMPARE(engine.record(12)->count, 5);
    }

    // The list left with message 131, the view came back first with 131 and 132: the list's
    // late answer, whose count grew, must not beep for 131 again.
    void lateListAfterTheViewStaysSilent() {
        AlertEngine engine;
        engine.takeListPass({conv(40, 2, 130)}, false);
        QCOMPARE(engine.takeViewMessages(40, {131, 132}), AlertEngine::ViewAlert::Beep);
        // The count rises from 2 to 3, yet 131 lies below the watermark of 132. The next pass
        // brings 132 itself, which is equal and so silent too; 133 is the first id above it.
        QCOMPARE(engine.takeListPass({conv(40, 3, 131)}, false).beeps, 0);
        QCOMPARE(engine.takeListPass({conv(40, 4, 132)}, false).beeps, 0);
        QCOMPARE(engine.takeListPass({conv(40, 5, 133)}, false).beeps, 1);
    }

    // Claims are what keep two callers from beeping for one message. The set of them is limited,
    // so an old id is forgotten at some point and could be claimed again.
    void beepClaimsAreBounded() {
        AlertEngine engine;
        for (qint64 id = 1; id <= AlertEngine::kBeepIdsMax; ++id)
            QVERIFY(engine.claimBeep(id));
        // Exactly at the limit nothing has been trimmed yet, so the oldest claim still holds.
        QVERIFY(!engine.claimBeep(1));
        QVERIFY(engine.claimBeep(AlertEngine::kBeepIdsMax + 1)); // 401 ids: trimmed to the newest 200
        // The trim kept 202 to 401, so 1 is unknown again, while 400 in the next line is still
        // held.
        QVERIFY(engine.claimBeep(1));
        QVERIFY(!engine.claimBeep(AlertEngine::kBeepIdsMax));
        // Ids below 1 stand for no message and cannot be claimed, even the first time.
        QVERIFY(!engine.claimBeep(0));
        QVERIFY(!engine.claimBeep(-5));
    }

    void listItemReading_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("expected"); // id count vid name hasVisitorText, or "skipped"

        // A missing name reads as "Visitor", and a visitor message id is proof enough of a visitor
        // text without any count or sender.
        QTest::newRow("numbers") << QByteArray(R"({"id":3,"message_count":4,"last_visitor_message_id":9})")
                                 << "3 4 9 Visitor 1";
        // Numbers may come as text, fractions are cut off (4.7 gives 4), and the second spelling
        // of a key is accepted.
        QTest::newRow("texts and fractions")
            << QByteArray(R"({"id":"3","messages_count":4.7,"lastVisitorMessageId":"9","visitor_name":"Al"})")
            << "3 4 9 Al 1";
        // A null counts as absent, so the other spelling gets its turn instead of the field
        // becoming 0.
        QTest::newRow("null falls to the second key")
            << QByteArray(
                   R"({"id":3.9,"message_count":null,"messages_count":2,"last_visitor_message_id":null,)"
                   R"("lastVisitorMessageId":5})")
            << "3 2 5 Visitor 1";
        QTest::newRow("text by count and sender")
            << QByteArray(R"({"id":3,"message_count":1,"last_sender_type":"visitor"})") << "3 1 0 Visitor 1";
        // Without ids a count of 1 may be the agent's own message, so it is no sign of a visitor
        // text.
        QTest::newRow("agent wrote last, no ids")
            << QByteArray(R"({"id":3,"message_count":1,"last_sender_type":"agent"})") << "3 1 0 Visitor 0";
        // The item survives with a count of 0, and then a visitor as last sender is not enough to
        // assume a text.
        QTest::newRow("count that is no number counts as none")
            << QByteArray(R"({"id":3,"message_count":"many","last_sender_type":"visitor"})")
            << "3 0 0 Visitor 0";
        QTest::newRow("unusable vid")
            << QByteArray(R"({"id":3,"last_visitor_message_id":"x"})") << "3 0 0 Visitor 0";
        // An unusable id, unlike any other unusable field in these rows, costs the whole item,
        // since there is no conversation to file it under.
        QTest::newRow("no id") << QByteArray(R"({"message_count":1})") << "skipped";
        QTest::newRow("id not a number") << QByteArray(R"({"id":"abc"})") << "skipped";
        QTest::newRow("not an object") << QByteArray(R"([1])") << "skipped";
    }

    void listItemReading() {
        QFETCH(QByteArray, item);
        QFETCH(QString, expected);
        const QJsonDocument document = QJsonDocument::fromJson(item);
        // A document that is no object is handed on as an array. Mistyped JSON in a row ends up
        // here too, as an empty array, and reads as "skipped".
        const QJsonValue value =
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        const std::optional<AlertEngine::Item> read = AlertEngine::readItem(value);
        // One string lets a single comparison show every field on failure. The arguments are
        // filled in one after another, so a name in a row must not contain a marker such as %5.
        const QString got = read ? QStringLiteral("%1 %2 %3 %4 %5")
                                       .arg(read->id)
                                       .arg(read->count)
                                       .arg(read->vid)
                                       .arg(read->name)
                                       .arg(read->hasVisitorText ? 1 : 0)
                                 : QStringLiteral("skipped");
        QCOMPARE(got, expected);
    }

private:
    // One folder serves the whole run and is deleted with this object, which is why init() has to
    // remove the files itself.
    QTemporaryDir dir;
    QString recordPath;
    RecordingSoundOutput sounds;
};

// Provides the event loop that the awaited tasks and timers need, without requiring a display.
QTEST_GUILESS_MAIN(AlertEngineTest)
#include "alert_engine_test.moc"
