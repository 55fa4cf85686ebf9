// Each of our alert sounds, played for real through the whole chain: the chain finds no
// command-line player, hands its on-disk copy to the native channel, and the host's GStreamer
// keeper decodes it into a recording sink. The recording must be the sound: audible, and
// short enough for an alert.
#include "SoundKeeper.h"
#include "alerts/AgentSounds.h"
#include "alerts/SoundChain.h"
#include "linux/GstSoundKeeper.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

constexpr int kRate = 44100;

// Any audio player made means the chain fell past the channel.
class UnwantedPlayer final : public AudioPlayer {
public:
    explicit UnwantedPlayer(int* made) { ++*made; }
    void setVolume(double) override {}
    QCoro::Task<void> play(QUrl source) override {
        throw PlaybackError(QStringLiteral("the chain fell past the channel to ") + source.toString());
        co_return;
    }
    void stop() override {}
    bool reachedEnd() const override { return false; }
    std::optional<std::chrono::milliseconds> position() const override { return std::nullopt; }
    std::optional<std::chrono::milliseconds> duration() const override { return std::nullopt; }
};

// The samples of a 16-bit mono WAV file as the recording sink wrote it.
QVector<qint16> samplesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0 || bytes.size() < data + 8)
        return {};
    QVector<qint16> samples;
    for (qsizetype at = data + 8; at + 1 < bytes.size(); at += 2)
        samples << qFromLittleEndian<qint16>(bytes.constData() + at);
    return samples;
}

} // namespace

class HostSoundPlaybackTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;

private slots:
    void initTestCase() {
        // A data folder of this run's own: a parallel run must not delete the copies in use.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(
            QStringLiteral("sound-playback-%1").arg(QCoreApplication::applicationPid()));
        QDir(SoundChain::copiesFolder()).removeRecursively();
        QVERIFY(scratch.isValid());
        installMemoryPlatform();
    }

    void cleanupTestCase() {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void eachSoundPlaysThroughTheChannel_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("new visitor") << "sounds/newvisitor.wav";
        QTest::newRow("incoming chat") << "sounds/incomingchat.wav";
        QTest::newRow("message beep") << "sounds/message-beep.mp3";
    }

    void eachSoundPlaysThroughTheChannel() {
        QFETCH(QString, name);
        const QString recording =
            scratch.filePath(QString(name).replace(QLatin1Char('/'), QLatin1Char('_')) + ".wav");
        GstSoundKeeper keeper(
            QStringLiteral("audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=%1 "
                           "! wavenc ! filesink location=\"%2\"")
                .arg(kRate)
                .arg(recording));
        const SoundChannelHost channel(keeper);
        int playersMade = 0;
        SoundChain chain(
            {QString(), [&playersMade] { return std::make_unique<UnwantedPlayer>(&playersMade); }});
        await(chain.init());
        const int sharedPlayer = playersMade;

        await(chain.playCandidates({name}, true));
        QCOMPARE(playersMade, sharedPlayer);
        QCOMPARE(keeper.playingCount(), 0);

        const QVector<qint16> samples = samplesOf(recording);
        const double seconds = double(samples.size()) / kRate;
        QVERIFY2(seconds > 0.15 && seconds < 1.5, qPrintable(QString::number(seconds)));
        int peak = 0;
        for (qint16 sample : samples)
            peak = std::max(peak, std::abs(int(sample)));
        QVERIFY2(peak > 32767 / 8, qPrintable(QString::number(peak)));
    }
};

QTEST_GUILESS_MAIN(HostSoundPlaybackTest)
#include "host_sound_playback_test.moc"
