// The sound playback chain with a stand-in for every way of playing: the fixed fall-through,
// the start-up hold-back, the time budgets, the on-disk copies and the sound test's texts.
#include "alerts/AgentSounds.h"
#include "alerts/SettingsStore.h"
#include "alerts/SoundChain.h"
#include "platform/MethodChannel.h"
#include "platform/SoundChannel.h"
#include "support/Fixtures.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;
using namespace std::chrono_literals;

namespace {

// What each way of playing was asked to do, in order: "cli", "channel", "fresh", "shared".
QStringList trace;

enum class PlayerMode { Completes, NeverCompletes, FailsToPlay };

struct PlayerScript {
    PlayerMode mode = PlayerMode::Completes;
    std::optional<std::chrono::milliseconds> position;
    std::optional<std::chrono::milliseconds> duration;
};

// An audio player that does what the test says: ends at once, never reports an end, or
// refuses the source.
class FakePlayer final : public AudioPlayer {
public:
    explicit FakePlayer(const PlayerScript* behaviour)
        : script(behaviour) {}

    void setVolume(double) override {}
    QCoro::Task<void> play(QUrl source) override {
        trace << (source.isLocalFile() ? QStringLiteral("fresh") : QStringLiteral("shared"));
        ended = false;
        co_await QCoro::sleepFor(1ms);
        if (script->mode == PlayerMode::FailsToPlay)
            throw PlaybackError(QStringLiteral("cannot play ") + source.toString());
        if (script->mode == PlayerMode::Completes) {
            QTimer::singleShot(5, this, [this] {
                ended = true;
                emit finished(true);
            });
        }
    }
    void stop() override {}
    bool reachedEnd() const override { return ended; }
    std::optional<std::chrono::milliseconds> position() const override { return script->position; }
    std::optional<std::chrono::milliseconds> duration() const override { return script->duration; }

private:
    const PlayerScript* script;
    bool ended = false;
};

enum class ChannelMode { Missing, True, False, NotImplemented };

void installChannel(ChannelMode mode, const std::function<void(const QString& path)>& onCall = {}) {
    if (mode == ChannelMode::Missing) {
        MethodChannel::setHandler(soundchannel::kName, {});
        return;
    }
    MethodChannel::setHandler(
        soundchannel::kName,
        [mode, onCall](const QString& method, const QVariant& argument, const MethodResult& reply) {
            trace << QStringLiteral("channel");
            QCOMPARE(method, soundchannel::kPlayFile);
            if (onCall)
                onCall(argument.toString());
            // Like the host: the answer comes when the sound has ended, not during the call.
            QTimer::singleShot(5, [mode, reply] {
                reply(mode == ChannelMode::NotImplemented ? MethodReply::notImplemented()
                                                          : MethodReply::of(mode == ChannelMode::True));
            });
        });
}

QByteArray assetBytes(const QString& name) {
    QFile file(QStringLiteral(":/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SoundChainTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    PlayerScript players;
    int playersMade = 0;

    // A stand-in command-line player: logs its arguments, then exits with `exitCode`, or
    // hangs for 30 s when `exitCode` is negative and logs "ended" if it is let run that long.
    // Returns its path.
    QString commandLinePlayer(int exitCode) {
        QString path = scratch.filePath(QStringLiteral("player-%1.sh").arg(exitCode < 0 ? 99 : exitCode));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        const QString log = scratch.filePath(QStringLiteral("player.log"));
        const QString body = exitCode < 0 ? QStringLiteral("sleep 30\necho ended >> '%1'\n").arg(log)
                                          : QStringLiteral("exit %1\n").arg(exitCode);
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '%1'\n%2").arg(log, body).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QStringList playerLog() {
        QFile log(scratch.filePath(QStringLiteral("player.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::unique_ptr<SoundChain> chain(QString player = {}) {
        return std::make_unique<SoundChain>(SoundChain::Parts{std::move(player), [this] {
                                                                  ++playersMade;
                                                                  return std::make_unique<FakePlayer>(
                                                                      &players);
                                                              }});
    }

    // Plays `names` and hands back what it raised, if anything.
    static QString failureText(SoundOutput& output, QStringList names, bool ignoreReadyAt = true) {
        try {
            await(output.playCandidates(std::move(names), ignoreReadyAt));
        } catch (const PlaybackError& error) {
            return error.text();
        }
        return {};
    }

private slots:
    void initTestCase() {
        // A data folder of this run's own: a parallel run must not delete the copies in use.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(
            QStringLiteral("sound-chain-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY(scratch.isValid());
    }

    void cleanupTestCase() {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void init() {
        QDir(SoundChain::copiesFolder()).removeRecursively();
        QFile::remove(scratch.filePath(QStringLiteral("player.log")));
        trace.clear();
        players = {};
        playersMade = 0;
        AgentSounds::setReadyAt(QDateTime::currentDateTime());
        installMemoryPlatform();
    }

    void cleanup() { MethodChannel::setHandler(soundchannel::kName, {}); }

    void fallsThroughInFixedOrder_data() {
        QTest::addColumn<int>("exitCode"); // -1: the player hangs; 1000: no player at all
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("player");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("raises");

        const QString beep = QStringLiteral("sounds/message-beep.mp3");
        QTest::newRow("player exits 0: nothing else")
            << 0 << int(ChannelMode::True) << int(PlayerMode::Completes) << beep << QStringList{} << false;
        QTest::newRow("player fails, channel true: no audio player")
            << 1 << int(ChannelMode::True) << int(PlayerMode::Completes) << beep << QStringList{"channel"}
            << false;
        QTest::newRow("player hangs: killed, then the channel")
            << -1 << int(ChannelMode::True) << int(PlayerMode::Completes) << beep << QStringList{"channel"}
            << false;
        QTest::newRow("channel false: fresh player")
            << 1000 << int(ChannelMode::False) << int(PlayerMode::Completes) << beep
            << QStringList{"channel", "fresh"} << false;
        QTest::newRow("no handler: fresh player")
            << 1000 << int(ChannelMode::Missing) << int(PlayerMode::Completes) << beep << QStringList{"fresh"}
            << false;
        QTest::newRow("not implemented, fresh player refuses: shared player")
            << 1000 << int(ChannelMode::NotImplemented) << int(PlayerMode::FailsToPlay) << beep
            << QStringList{"channel", "fresh", "shared"} << true;
        QTest::newRow("asset missing: straight to the shared player")
            << 0 << int(ChannelMode::True) << int(PlayerMode::FailsToPlay)
            << QStringLiteral("sounds/nothing.wav") << QStringList{"shared"} << true;
    }

    void fallsThroughInFixedOrder() {
        QFETCH(int, exitCode);
        QFETCH(int, channel);
        QFETCH(int, player);
        QFETCH(QString, name);
        QFETCH(QStringList, steps);
        QFETCH(bool, raises);
        // Short enough that a hanging player is killed within a second, long enough for a
        // busy machine to start a process.
        const ScaledTime fast(0.3);

        installChannel(ChannelMode(channel));
        players.mode = PlayerMode(player);
        auto sounds = chain(exitCode == 1000 ? QString() : commandLinePlayer(exitCode));

        const QString failure = failureText(*sounds, {name});
        QCOMPARE(trace, steps);
        QCOMPARE(!failure.isEmpty(), raises);
        // Making a player loads the multimedia framework: only a way of playing that is tried
        // makes one, so a sound played before it gets that far makes none at all.
        QCOMPARE(playersMade,
                 int(steps.count(QStringLiteral("fresh")) + steps.contains(QStringLiteral("shared"))));

        // The command-line player got the on-disk copy as its single argument, and only when
        // the asset exists. A hanging one was stopped after its budget: it never got to log
        // its own end.
        const QString copy = SoundChain::copiesFolder() + QStringLiteral("/sounds_message-beep.mp3");
        QCOMPARE(playerLog(), exitCode == 1000 || name != QLatin1String("sounds/message-beep.mp3")
                                  ? QStringList{}
                                  : QStringList{QStringLiteral("1|") + copy});
    }

    void nextCandidateAfterAFailureLastErrorRaised() {
        const ScaledTime fast(0.01);
        players.mode = PlayerMode::FailsToPlay;
        auto sounds = chain();
        QCOMPARE(failureText(*sounds,
                             {QStringLiteral("sounds/newvisitor.mp3"), QStringLiteral("sounds/nothing.wav")}),
                 QStringLiteral("cannot play qrc:/sounds/nothing.wav"));
        QCOMPARE(trace, (QStringList{"shared", "shared"}));
        QCOMPARE(failureText(*sounds, {}), QString());
    }

    void holdsBackEarlySounds_data() {
        QTest::addColumn<int>("readyInMs");
        QTest::addColumn<bool>("ignoreReadyAt");
        QTest::addColumn<bool>("waits");

        QTest::newRow("0.5 s after the home screen: waits the other 1.5 s") << 1500 << false << true;
        QTest::newRow("3 s after the home screen: at once") << -1000 << false << false;
        QTest::newRow("6 s in the future (clock changed): at once") << 6000 << false << false;
        QTest::newRow("the sound test ignores the hold-back") << 4500 << true << false;
    }

    void holdsBackEarlySounds() {
        QFETCH(int, readyInMs);
        QFETCH(bool, ignoreReadyAt);
        QFETCH(bool, waits);
        // A sound that must not wait runs at full time: the hold it must not wait for is then
        // long, and so is the margin of the check, at no cost as long as the chain is right.
        const double scale = waits ? 0.4 : 1.0;
        const ScaledTime fast(scale);

        QElapsedTimer clock;
        qint64 startedAfter = -1;
        installChannel(ChannelMode::True, [&](const QString&) { startedAfter = clock.elapsed(); });
        auto sounds = chain();
        await(sounds->init());
        // The copy on disk exists already, as it does after the first alert of an installation.
        const QString name = QStringLiteral("sounds/newvisitor.wav");
        SoundChain::cachedSoundFile(name, assetBytes(name));
        const qint64 hold = qint64(readyInMs * scale);
        AgentSounds::setReadyAt(QDateTime::currentDateTime().addMSecs(hold));
        clock.start();
        QCOMPARE(failureText(*sounds, {name}, ignoreReadyAt), QString());

        // Timers may fire up to 5 % early. Not waiting: started before the hold was over.
        QVERIFY2(startedAfter >= 0, "never started");
        if (waits)
            QVERIFY2(startedAfter >= hold * 0.9, qPrintable(QString::number(startedAfter)));
        else if (hold > 0)
            QVERIFY2(startedAfter < hold, qPrintable(QString::number(startedAfter)));
    }

    void tailWait_data() {
        QTest::addColumn<int>("position"); // -1: absent
        QTest::addColumn<int>("duration"); // -1: absent
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("wait");

        QTest::newRow("nothing known") << -1 << -1 << 1800 << 200;
        QTest::newRow("duration unknown") << 500 << -1 << 1800 << 200;
        QTest::newRow("at the end") << 3000 << 3000 << 1800 << 200;
        QTest::newRow("never started, 3 s long: capped by the budget") << 0 << 3000 << 1800 << 1800;
        QTest::newRow("position absent counts as 0") << -1 << 3000 << 1800 << 1800;
        QTest::newRow("near the end: the rest plus slack") << 1000 << 1500 << 1800 << 620;
        QTest::newRow("past the budget: no more wait") << 1900 << 3000 << 1800 << 0;
    }

    void tailWait() {
        QFETCH(int, position);
        QFETCH(int, duration);
        QFETCH(int, budget);
        QFETCH(int, wait);
        const auto known = [](int ms) {
            return ms < 0 ? std::nullopt : std::optional<std::chrono::milliseconds>(ms);
        };
        QCOMPARE(
            SoundChain::tailWait(known(position), known(duration), std::chrono::milliseconds(budget)).count(),
            wait);
    }

    void budgets() {
        QCOMPARE(SoundChain::waitBudgetFor(QStringLiteral("sounds/incomingchat.wav")), 2200ms);
        QCOMPARE(SoundChain::waitBudgetFor(QStringLiteral("sounds/newvisitor.mp3")), 2000ms);
        QCOMPARE(SoundChain::waitBudgetFor(QStringLiteral("sounds/message-beep.mp3")), 1800ms);
        QCOMPARE(SoundChain::waitBudgetFor(QStringLiteral("sounds/other.wav")), 2500ms);
    }

    // afplay and the channel fail; the fresh player never reports an end, at position 0 of a
    // 60 s sound: the 1800 ms budget, then the tail, capped at 1800 ms.
    void playerThatNeverEndsWaitsBudgetAndCappedTail() {
        const double scale = 0.1;
        const ScaledTime fast(scale);
        installChannel(ChannelMode::False);
        players = {PlayerMode::NeverCompletes, 0ms, 60000ms};
        auto sounds = chain(commandLinePlayer(1));
        await(sounds->init());

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureText(*sounds, {QStringLiteral("sounds/message-beep.mp3")}), QString());
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(trace, (QStringList{"channel", "fresh"}));
        // The budget alone would be 180 ms; timers may fire up to 5 % early. A tail without its
        // cap would wait for the rest of the sound, over 6 s more here: the bound is half that
        // wrong wait, not a guess of how fast this machine is.
        QVERIFY2(elapsed >= qint64(3600 * scale * 0.9), qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < qint64((1800 + 60000 / 2.0) * scale), qPrintable(QString::number(elapsed)));
    }

    void onDiskCopy_data() {
        QTest::addColumn<QByteArray>("before"); // empty: no copy yet
        QTest::addColumn<bool>("rewritten");

        const QByteArray asset = assetBytes(QStringLiteral("sounds/message-beep.mp3"));
        QTest::newRow("no copy yet") << QByteArray() << true;
        QTest::newRow("stale copy of another length") << QByteArray("old sound") << true;
        QTest::newRow("copy of the same length is kept") << QByteArray(asset.size(), 'x') << false;
    }

    void onDiskCopy() {
        QFETCH(QByteArray, before);
        QFETCH(bool, rewritten);
        const QString name = QStringLiteral("sounds/message-beep.mp3");
        const QString path = SoundChain::copiesFolder() + QStringLiteral("/sounds_message-beep.mp3");
        if (!before.isEmpty()) {
            QVERIFY(QDir().mkpath(SoundChain::copiesFolder()));
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write(before);
        }

        // What the channel was handed is what a player would read.
        QByteArray played;
        QString playedPath;
        installChannel(ChannelMode::True, [&](const QString& file) {
            playedPath = file;
            QFile copy(file);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            played = copy.readAll();
        });
        auto sounds = chain();
        QCOMPARE(failureText(*sounds, {name}), QString());
        QCOMPARE(playedPath, path);
        QCOMPARE(played, rewritten ? assetBytes(name) : before);
    }

    void testSoundTexts_data() {
        QTest::addColumn<bool>("beepOn");
        QTest::addColumn<bool>("speakerWorks");
        QTest::addColumn<QString>("text");

        QTest::newRow("switch on") << true << true << "Played OK";
        QTest::newRow("switch off, speaker works")
            << false << true
            << "Played OK — but Message beep is OFF, so visitor alerts stay silent. Turn it ON.";
        QTest::newRow("every candidate fails: the last one's error")
            << true << false << "Playback failed: cannot play qrc:/sounds/newvisitor.wav";
    }

    void testSoundTexts() {
        QFETCH(bool, beepOn);
        QFETCH(bool, speakerWorks);
        QFETCH(QString, text);
        const ScaledTime fast(0.01);

        installMemoryPlatform().setBoolean(SettingsStore::kBeepKey, beepOn);
        await(SettingsStore::instance().load());
        installChannel(speakerWorks ? ChannelMode::True : ChannelMode::Missing);
        players.mode = PlayerMode::FailsToPlay;
        auto sounds = chain();
        // Still held back from the home screen: the test lifts that for every later sound.
        AgentSounds::setReadyAt(QDateTime::currentDateTime().addSecs(3));

        QCOMPARE(await(sounds->playTestSound()), text);
        QVERIFY(AgentSounds::readyAt() <= QDateTime::currentDateTime());
        QCOMPARE(trace.first(), speakerWorks ? QStringLiteral("channel") : QStringLiteral("fresh"));
    }
};

QTEST_GUILESS_MAIN(SoundChainTest)
#include "sound_chain_test.moc"
