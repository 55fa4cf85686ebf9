// The alert engine's stored records: their exact stored form, a write only when a record
// changed, on disk before the sound, the journal, forgetting, the one-time move out of the
// preferences, and damaged files.
#include "alerts/AgentSounds.h"
#include "alerts/AlertRecordFile.h"
#include "alerts/SettingsStore.h"
#include "alerts/SoundOutput.h"
#include "support/Fixtures.h"
#include "support/RecordingSoundOutput.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

QJsonArray jsonList(const char* text) {
    return QJsonDocument::fromJson(text).array();
}

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(absent)");
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The ids of the records a stored text gives, in order.
QString idsOf(const QList<std::pair<qint64, ConvTone>>& records) {
    QStringList ids;
    for (const auto& [id, tone] : records)
        ids << QString::number(id);
    return ids.join(u',');
}

qint64 storedWatermark(const QString& path, qint64 id) {
    for (const auto& [stored, tone] : AlertRecordFile(path).load().records) {
        if (stored == id)
            return tone.lastVisitorMsgId;
    }
    return -1;
}

// Notes, as each sound starts, what the stored records (file and journal) say of conversation 1.
class DiskAtSound final : public SoundOutput {
public:
    explicit DiskAtSound(QString path)
        : path(std::move(path)) {}
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> playCandidates(QStringList, bool) override {
        watermarks << storedWatermark(path, 1);
        co_return;
    }
    QCoro::Task<QString> playTestSound() override { co_return QString(); }

    QList<qint64> watermarks;

private:
    QString path;
};

// The names under which the records live, spelled out: a renamed key or journal would lose what
// was announced (and announce it again), and a test that read the program's own constants would
// not notice.
const QString kStoredKey = QStringLiteral("agent_sound_announced_v5");
const QString kOlderKey = QStringLiteral("agent_sound_announced_v4");
const QString kJournalSuffix = QStringLiteral(".journal");
const QString kBeep = QStringLiteral("beep_enabled");

const char* const kStored17 =
    R"({"17":{"count":4,"lastAt":"2026-12-15T07:00:00Z","lastVisitorMsgId":912,"newPlayed":true,"incomingPlayed":true}})";

} // namespace

Q_DECLARE_METATYPE(tamsorel::ConvTone)

class AlertRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Every change is written at once, so that each check sees the file of its own step.
        Timing::setScaleForTests(0);
        preferences = &installMemoryPlatform();
        Platform::preferences().setBoolean(kBeep, true);
        await(SettingsStore::instance().load());
        QVERIFY(dir.isValid());
        path = dir.filePath(QStringLiteral("data/agent_sound_announced_v5.json"));
        AgentSounds::restartForTests(path);
        QFile::remove(path);
        QFile::remove(path + kJournalSuffix);
        AgentSounds::setSoundOutput(&sounds);
        sounds.take();
    }

    void cleanup() {
        AgentSounds::setSoundOutput(nullptr);
        Timing::setScaleForTests(1);
    }

    // Whatever is alerted is on disk by the time its sound starts: a kill right after it cannot
    // make it play again. Changes go to the journal; a quit folds the journal into the file.
    void whatIsAlertedIsOnDiskBeforeItsSound() {
        const ScaledTime unhurried(1); // no fold for a while: every change is a journal line
        DiskAtSound output(path);
        AgentSounds::setSoundOutput(&output);
        const auto list = [](qint64 vid) {
            return QJsonArray{
                QJsonObject{{"id", 1}, {"message_count", vid}, {"last_visitor_message_id", vid}}};
        };
        await(AgentSounds::notifyFromConversations(list(10)));
        await(AgentSounds::notifyFromConversations(list(11)));
        await(AgentSounds::notifyFromConversations(list(12)));
        QCOMPARE(output.watermarks, (QList<qint64>{11, 12}));
        QVERIFY(QFile::exists(path + kJournalSuffix));

        // Killed right after the sound; the conversation is missing from the first list after
        // the start, then comes back as it was: nothing plays.
        AgentSounds::killForTests(path);
        await(AgentSounds::notifyFromConversations({}));
        await(AgentSounds::notifyFromConversations(list(12)));
        QCOMPARE(output.watermarks.size(), 2);
        await(AgentSounds::notifyFromConversations(list(13)));
        QCOMPARE(output.watermarks.size(), 3);

        AgentSounds::restartForTests(path);
        QVERIFY(!QFile::exists(path + kJournalSuffix));
        QCOMPARE(storedWatermark(path, 1), 13);
        AgentSounds::setSoundOutput(&sounds);
    }

    // A journal line cut off by a kill costs that line only; a journal whose lines the file took
    // in already (a fold stopped half-way) cannot take a record back.
    void journalLinesOverTheFile() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        writeFile(
            path,
            R"({"1":{"count":5,"lastAt":"b","lastVisitorMsgId":50,"newPlayed":true,"incomingPlayed":true}})");
        writeFile(path + kJournalSuffix,
                  "{\"1\":{\"count\":4,\"lastAt\":\"a\",\"lastVisitorMsgId\":40,\"newPlayed\":true,"
                  "\"incomingPlayed\":false}}\n"
                  "{\"2\":{\"count\":1,\"lastAt\":\"c\",\"lastVisitorMsgId\":7,\"newPlayed\":true,"
                  "\"incomingPlayed\":true}}\n"
                  "{\"3\":{\"count\":1,\"lastAt\":\"c\",\"lastVi");
        const auto records = AlertRecordFile(path).load().records;
        QCOMPARE(idsOf(records), QStringLiteral("1,2"));
        QCOMPARE(records[0].second, (ConvTone{5, QStringLiteral("a"), 50, true, true}));
        QCOMPARE(records[1].second.lastVisitorMsgId, 7);
    }

    // Records of conversations the service no longer lists go once their last message is older
    // than the time to forget; such a conversation, when it comes back, is no news.
    void oldRecordsOfUnlistedConversationsAreForgotten() {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString old = now.addDays(-31).toString(Qt::ISODate);
        const QString recent = now.addDays(-29).toString(Qt::ISODate);
        const auto item = [](int id, const QString& at) {
            return QJsonObject{{"id", id},
                               {"message_count", 1},
                               {"last_message_at", at},
                               {"last_visitor_message_id", id * 10},
                               {"visitor_name", "Al"}};
        };
        await(AgentSounds::notifyFromConversations({item(1, old), item(2, recent), item(3, old)}));
        await(AgentSounds::notifyFromConversations({item(3, old)}));
        AgentSounds::restartForTests(path);
        QCOMPARE(idsOf(AlertRecordFile::parse(fileText(path))), QStringLiteral("2,3"));

        await(AgentSounds::notifyFromConversations({}));
        await(AgentSounds::notifyFromConversations({item(1, old), item(2, recent), item(3, old)}));
        QCOMPARE(sounds.take(), QStringList{});
        // A conversation never seen is news while it is recent.
        await(AgentSounds::notifyFromConversations({item(4, recent), item(5, old)}));
        QCOMPARE(sounds.take(), (QStringList{"new", "incoming"}));
    }

    // Members in first-seen order (not sorted), fields in their fixed order, texts escaped.
    void storedFormIsExact() {
        await(AgentSounds::notifyFromConversations(
            {QJsonObject{{"id", 17},
                         {"message_count", 4},
                         {"last_message_at", "2026-12-15T07:00:00Z"},
                         {"last_visitor_message_id", 912}},
             QJsonObject{{"id", 9}, {"message_count", 0}, {"last_message_at", "a \"quoted\" time"}}}));
        AgentSounds::waitForWritesForTests();
        QCOMPARE(fileText(path),
                 QByteArray(R"({"17":{"count":4,"lastAt":"2026-12-15T07:00:00Z","lastVisitorMsgId":912,)"
                            R"("newPlayed":true,"incomingPlayed":true},)"
                            "\"9\":{\"count\":0,\"lastAt\":\"a \\\"quoted\\\" time\",\"lastVisitorMsgId\":0,"
                            R"("newPlayed":true,"incomingPlayed":false}})"));
        // Read back in the same order, and written back unchanged.
        AgentSounds::restartForTests(path);
        await(AgentSounds::notifyFromConversations({}));
        QVERIFY(QFile::remove(path));
        await(AgentSounds::bumpVisitorWatermark(9, 3));
        AgentSounds::waitForWritesForTests();
        QVERIFY(fileText(path).startsWith(R"({"17":{"count":4,)"));
    }

    // A pass or call that changes no record writes nothing; the file is removed first so that
    // any write shows.
    void writesOnlyWhenARecordChanged_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("written");

        QTest::newRow("same list again") << "same" << false;
        QTest::newRow("empty list") << "empty" << false;
        QTest::newRow("new visitor message") << "message" << true;
        QTest::newRow("new conversation") << "conversation" << true;
        QTest::newRow("only the time changed") << "time" << true;
        QTest::newRow("view reports an old message") << "old view" << false;
        QTest::newRow("view reports a new message") << "new view" << true;
    }

    void writesOnlyWhenARecordChanged() {
        QFETCH(QString, step);
        QFETCH(bool, written);
        const char* baseline =
            R"([{"id":1,"message_count":2,"last_message_at":"t1","last_visitor_message_id":10}])";
        await(AgentSounds::notifyFromConversations(jsonList(baseline)));
        AgentSounds::waitForWritesForTests();
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::remove(path));
        for (int round = 0; round < 3; ++round) {
            await(AgentSounds::notifyFromConversations(jsonList(baseline)));
            AgentSounds::waitForWritesForTests();
            QVERIFY(!QFile::exists(path));
        }
        if (step == u"same")
            await(AgentSounds::notifyFromConversations(jsonList(baseline)));
        else if (step == u"empty")
            await(AgentSounds::notifyFromConversations({}));
        else if (step == u"message")
            await(AgentSounds::notifyFromConversations(jsonList(
                R"([{"id":1,"message_count":3,"last_message_at":"t2","last_visitor_message_id":11}])")));
        else if (step == u"conversation")
            await(AgentSounds::notifyFromConversations(
                jsonList(R"([{"id":1,"message_count":2,"last_message_at":"t1",)"
                         R"("last_visitor_message_id":10},{"id":2}])")));
        else if (step == u"time")
            await(AgentSounds::notifyFromConversations(jsonList(
                R"([{"id":1,"message_count":2,"last_message_at":"t9","last_visitor_message_id":10}])")));
        else if (step == u"old view")
            await(AgentSounds::playIncomingMessage(1, {10}));
        else if (step == u"new view")
            await(AgentSounds::playIncomingMessage(1, {12}));
        AgentSounds::waitForWritesForTests();
        QCOMPARE(QFile::exists(path), written);
    }

    // What an earlier version left in the preferences moves to the file once.
    void movesOutOfThePreferences_data() {
        QTest::addColumn<bool>("v5");
        QTest::addColumn<bool>("v4");
        QTest::addColumn<bool>("fileFirst");
        QTest::addColumn<bool>("v5Left");

        QTest::newRow("v5 only: moved, key removed") << true << false << false << false;
        QTest::newRow("v4 only: copied, key kept") << false << true << false << false;
        QTest::newRow("both: v5 wins") << true << true << false << false;
        QTest::newRow("file already there: file wins, leftover key removed")
            << true << false << true << false;
    }

    void movesOutOfThePreferences() {
        QFETCH(bool, v5);
        QFETCH(bool, v4);
        QFETCH(bool, fileFirst);
        QFETCH(bool, v5Left);
        // Conversation 17 is known and announced in whichever copy counts; the others say 18.
        const QString other = QStringLiteral(
            R"({"18":{"count":1,"lastAt":"","lastVisitorMsgId":5,"newPlayed":true,"incomingPlayed":true}})");
        if (v5)
            preferences->setText(kStoredKey, fileFirst ? other : QString::fromUtf8(kStored17));
        if (v4)
            preferences->setText(kOlderKey, v5 ? other : QString::fromUtf8(kStored17));
        if (fileFirst) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            writeFile(path, kStored17);
        }

        await(AgentSounds::notifyFromConversations({}));
        QCOMPARE(fileText(path), QByteArray(kStored17));
        QCOMPARE(preferences->contains(kStoredKey), v5Left);
        QCOMPARE(preferences->contains(kOlderKey), v4);

        // 17 is remembered as announced with its first text: a new message only beeps.
        await(AgentSounds::notifyFromConversations(
            jsonList(R"([{"id":17,"message_count":5,"last_visitor_message_id":913,"visitor_name":"Al"}])")));
        QCOMPARE(sounds.take(), QStringList{"beep"});
    }

    void damagedText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("ids");

        const QByteArray a =
            R"("1":{"count":1,"lastAt":"x","lastVisitorMsgId":2,"newPlayed":true,"incomingPlayed":true})";
        const QByteArray b = R"("2":{"count":3,"lastVisitorMsgId":4,"newPlayed":true})";
        QTest::newRow("whole") << "{" + a + "," + b + "}"
                               << "1,2";
        QTest::newRow("cut inside the second record") << "{" + a + "," + b.left(20) << "1";
        QTest::newRow("cut after the first record") << "{" + a + ","
                                                    << "1";
        QTest::newRow("cut inside a name") << "{" + a + ",\"2"
                                           << "1";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("not JSON") << QByteArray("\x01\x02garbage") << "";
        QTest::newRow("a list") << QByteArray("[1,2]") << "";
        QTest::newRow("member that is no object is skipped") << "{\"5\":7,\"6\":[1]," + b + "}"
                                                             << "2";
        QTest::newRow("name that is no id is skipped") << "{\"x\":{\"count\":1}," + b + "}"
                                                       << "2";
        QTest::newRow("count as text ends the load") << "{" + a + R"(,"3":{"count":"4"},)" + b + "}"
                                                     << "1";
        QTest::newRow("broken record ends the load") << "{" + a + R"(,"3":{"count":4,},)" + b + "}"
                                                     << "1";
        QTest::newRow("order kept, not sorted") << "{" + b + "," + a + "}"
                                                << "2,1";
        QTest::newRow("spaces and line breaks") << "{\n  " + a + " ,\n  " + b + "\n}\n"
                                                << "1,2";
    }

    void damagedText() {
        QFETCH(QByteArray, text);
        QFETCH(QString, ids);
        QCOMPARE(idsOf(AlertRecordFile::parse(text)), ids);
    }

    void recordFieldsReadLeniently() {
        const auto records = AlertRecordFile::parse(
            R"({"1":{"count":2.9,"lastAt":null,"lastVisitorMsgId":null,"newPlayed":1,"incomingPlayed":"true"},)"
            R"("2":{"lastAt":17}})");
        QCOMPARE(records.size(), 2);
        const ConvTone& first = records[0].second;
        QCOMPARE(first, (ConvTone{2, QString(), 0, false, false}));
        QCOMPARE(records[1].second, (ConvTone{0, QStringLiteral("17"), 0, false, false}));
    }

    // What is written is read back as it was: ids and watermarks past 2^53 to the last digit,
    // and any time text, whatever its characters.
    void writtenRecordsReadBackTheSame_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<ConvTone>("tone");
        const qint64 largest = std::numeric_limits<qint64>::max();
        QTest::newRow("watermark past 2^53")
            << qint64(17) << ConvTone{3, QStringLiteral("t"), 9007199254740993, true, true};
        QTest::newRow("ends of the 64-bit range")
            << largest << ConvTone{std::numeric_limits<qint64>::min(), QString(), largest, true, false};
        QTest::newRow("time starting with a byte order mark")
            << qint64(1) << ConvTone{0, QString::fromUtf8("\uFEFF2026-12-15"), 0, true, false};
        QTest::newRow("time with quotes, controls and other scripts")
            << qint64(2) << ConvTone{1, QString::fromUtf8("\"\\\n\x01 é ✓ 😀 \uFEFF"), 1, false, true};
        QTest::newRow("time with half a surrogate pair")
            << qint64(3) << ConvTone{1, QString(QChar(0xD800)) + u'x' + QChar(0xDC00), 1, true, true};
    }
    void writtenRecordsReadBackTheSame() {
        QFETCH(qint64, id);
        QFETCH(ConvTone, tone);
        const QByteArray text = "{\"" + QByteArray::number(id) + "\":" + tone.toJson() + "}";
        const auto records = AlertRecordFile::parse(text);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].first, id);
        QCOMPARE(records[0].second, tone);
    }

    // A number too large for 64 bits (written by someone else) is held at the end of the range:
    // as 0 it would announce the conversation's messages again.
    void numbersPastTheRangeAreHeld() {
        const auto records = AlertRecordFile::parse(
            R"({"1":{"count":1e30,"lastVisitorMsgId":99999999999999999999},"2":{"lastVisitorMsgId":-1e19}})");
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].second.count, std::numeric_limits<qint64>::max());
        QCOMPARE(records[0].second.lastVisitorMsgId, std::numeric_limits<qint64>::max());
        QCOMPARE(records[1].second.lastVisitorMsgId, std::numeric_limits<qint64>::min());
    }

    // A damaged file costs at most the records after the damage; the engine starts, and its
    // next write replaces the file with a whole one.
    void damagedFileKeepsWhatItCanAndHeals() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        writeFile(path, QByteArray(kStored17).left(QByteArray(kStored17).size() - 1) + R"(,"18":{"count":)");
        await(AgentSounds::notifyFromConversations({}));
        await(AgentSounds::notifyFromConversations(
            jsonList(R"([{"id":17,"message_count":5,"last_visitor_message_id":913,"visitor_name":"Al"}])")));
        QCOMPARE(sounds.take(), QStringList{"beep"});
        QVERIFY(fileText(path).startsWith(R"({"17":{"count":5,)"));
        QVERIFY(fileText(path).endsWith("}}"));
    }

    // A folder that cannot be written keeps the engine working from memory.
    void unwritableFolderIsNoFailure() {
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        writeFile(blocker, "a file where the folder should be");
        AgentSounds::restartForTests(blocker + QStringLiteral("/records.json"));
        await(AgentSounds::notifyFromConversations(jsonList(R"([{"id":1,"last_visitor_message_id":10}])")));
        await(AgentSounds::notifyFromConversations(jsonList(R"([{"id":1,"last_visitor_message_id":11}])")));
        QCOMPARE(sounds.take(), QStringList{"beep"});
    }

private:
    QTemporaryDir dir;
    QString path;
    MemoryPreferences* preferences = nullptr;
    RecordingSoundOutput sounds;
};

QTEST_GUILESS_MAIN(AlertRecordsTest)
#include "alert_records_test.moc"
