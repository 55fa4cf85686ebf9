// The alert engine's stored records: their exact stored form, a write only when a record
// changed, the one-time move out of the preferences, and damaged files.
#include "alerts/AgentSounds.h"
#include "alerts/AlertRecordFile.h"
#include "alerts/SettingsStore.h"
#include "support/Fixtures.h"
#include "support/RecordingSoundOutput.h"

#include <QFile>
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

const char* const kStored17 =
    R"({"17":{"count":4,"lastAt":"2026-12-15T07:00:00Z","lastVisitorMsgId":912,"newPlayed":true,"incomingPlayed":true}})";

} // namespace

class AlertRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Every change is written at once, so that each check sees the file of its own step.
        Timing::setScaleForTests(0);
        preferences = &installMemoryPlatform();
        Platform::preferences().setBoolean(SettingsStore::kBeepKey, true);
        await(SettingsStore::instance().load());
        QVERIFY(dir.isValid());
        path = dir.filePath(QStringLiteral("data/agent_sound_announced_v5.json"));
        AgentSounds::restartForTests(path);
        QFile::remove(path);
        AgentSounds::setSoundOutput(&sounds);
        sounds.take();
    }

    void cleanup() {
        AgentSounds::setSoundOutput(nullptr);
        Timing::setScaleForTests(1);
    }

    // Changes that follow each other closely are written together, once the gap since the last
    // write has passed; a restart (as a quit) writes what still waits.
    void closeChangesAreWrittenTogether() {
        const ScaledTime gap(0.25); // half a second between writes
        const auto list = [](int vid) {
            return QJsonArray{QJsonObject{{"id", 1}, {"message_count", vid}, {"last_visitor_message_id", vid}}};
        };
        const auto storedWatermark = [this] {
            const auto records = AlertRecordFile::parse(fileText(path));
            return records.isEmpty() ? qint64(-1) : records.first().second.lastVisitorMsgId;
        };
        await(AgentSounds::notifyFromConversations(list(10)));
        QCOMPARE(storedWatermark(), 10); // the first write is not held back
        await(AgentSounds::notifyFromConversations(list(11)));
        await(AgentSounds::notifyFromConversations(list(12)));
        QCOMPARE(storedWatermark(), 10);
        QVERIFY(QTest::qWaitFor([&] { return storedWatermark() == 12; }, 5000));
        await(AgentSounds::notifyFromConversations(list(13)));
        QCOMPARE(storedWatermark(), 12);
        AgentSounds::restartForTests(path);
        QCOMPARE(storedWatermark(), 13);
    }

    // Members in first-seen order (not sorted), fields in their fixed order, texts escaped.
    void storedFormIsExact() {
        await(AgentSounds::notifyFromConversations(
            {QJsonObject{{"id", 17},
                         {"message_count", 4},
                         {"last_message_at", "2026-12-15T07:00:00Z"},
                         {"last_visitor_message_id", 912}},
             QJsonObject{{"id", 9}, {"message_count", 0}, {"last_message_at", "a \"quoted\" time"}}}));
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
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::remove(path));
        for (int round = 0; round < 3; ++round) {
            await(AgentSounds::notifyFromConversations(jsonList(baseline)));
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
            preferences->setText(AlertRecordFile::kStoredKey,
                                 fileFirst ? other : QString::fromUtf8(kStored17));
        if (v4)
            preferences->setText(AlertRecordFile::kOlderKey, v5 ? other : QString::fromUtf8(kStored17));
        if (fileFirst) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            writeFile(path, kStored17);
        }

        await(AgentSounds::notifyFromConversations({}));
        QCOMPARE(fileText(path), QByteArray(kStored17));
        QCOMPARE(preferences->contains(AlertRecordFile::kStoredKey), v5Left);
        QCOMPARE(preferences->contains(AlertRecordFile::kOlderKey), v4);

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
