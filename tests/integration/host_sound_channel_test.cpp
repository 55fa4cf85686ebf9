// The native sound channel's contract, served by the real GStreamer keeper playing into a
// silent sink in real time.
#include "SoundKeeper.h"
#include "linux/GstSoundKeeper.h"
#include "platform/MethodChannel.h"
#include "platform/SoundChannel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;

namespace {

// Every reply one call got, in order: "true", "false", "not implemented", "error".
struct Replies {
    QStringList got;
    void add(const MethodReply& reply) {
        switch (reply.kind) {
        case MethodReply::Kind::Value:
            got << (reply.value ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        case MethodReply::Kind::Error:
            got << QStringLiteral("error");
            break;
        case MethodReply::Kind::NotImplemented:
            got << QStringLiteral("not implemented");
            break;
        }
    }
};

void call(const QString& method, const QVariant& argument, Replies& replies) {
    MethodChannel::send(soundchannel::kName, method, argument,
                        [&replies](const MethodReply& reply) { replies.add(reply); });
}

constexpr int kPlayLimitMs = 10000;

} // namespace

class HostSoundChannelTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QString sound; // a real sound file of ours, 0.26 s long
    std::unique_ptr<GstSoundKeeper> keeper;
    std::unique_ptr<SoundChannelHost> channel;

private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
        sound = scratch.filePath(QStringLiteral("beep copy.mp3"));
        QVERIFY(QFile::copy(QStringLiteral(":/sounds/message-beep.mp3"), sound));
        QFile garbage(scratch.filePath(QStringLiteral("garbage.wav")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
    }

    void init() {
        keeper = std::make_unique<GstSoundKeeper>(QStringLiteral("fakesink sync=true"));
        channel = std::make_unique<SoundChannelHost>(*keeper);
    }

    void cleanup() {
        channel.reset();
        keeper.reset();
    }

    void answersOnlyItsOneCall_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("argument");

        QTest::newRow("a number as argument") << "playFile" << QVariant(42);
        QTest::newRow("no argument") << "playFile" << QVariant();
        QTest::newRow("a list of paths") << "playFile" << QVariant(QStringList{"/tmp/a.wav"});
        QTest::newRow("another method") << "stopFile" << QVariant(QStringLiteral("/tmp/a.wav"));
    }

    void answersOnlyItsOneCall() {
        QFETCH(QString, method);
        QFETCH(QVariant, argument);
        Replies replies;
        call(method, argument, replies);
        QCOMPARE(replies.got, QStringList{"not implemented"});
        QCOMPARE(keeper->playingCount(), 0);
    }

    void missingFileIsFalseAtOnceAndKeepsNothing() {
        Replies replies;
        call(soundchannel::kPlayFile, scratch.filePath(QStringLiteral("nothing.wav")), replies);
        QCOMPARE(replies.got, QStringList{"false"});
        QCOMPARE(keeper->playingCount(), 0);
    }

    void undecodableFileIsFalseAndDropped() {
        Replies replies;
        call(soundchannel::kPlayFile, scratch.filePath(QStringLiteral("garbage.wav")), replies);
        QTRY_COMPARE_WITH_TIMEOUT(replies.got, QStringList{"false"}, kPlayLimitMs);
        QCOMPARE(keeper->playingCount(), 0);
    }

    // Two calls for the same file: two sounds, each answered once at its own end, and the
    // answer only after the sound has had time to play.
    void twoCallsTwoSoundsTwoAnswers() {
        Replies first;
        Replies second;
        QElapsedTimer clock;
        clock.start();
        call(soundchannel::kPlayFile, sound, first);
        call(soundchannel::kPlayFile, sound, second);
        QCOMPARE(keeper->playingCount(), 2);
        QVERIFY(first.got.isEmpty() && second.got.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!first.got.isEmpty() && !second.got.isEmpty(), kPlayLimitMs);
        QVERIFY2(clock.elapsed() >= 200, "answered before the sound could have played");
        QCOMPARE(first.got, QStringList{"true"});
        QCOMPARE(second.got, QStringList{"true"});
        QCOMPARE(keeper->playingCount(), 0);
        // Nothing arrives later: each call had exactly one answer. A late answer from the first
        // two would be queued to this thread before a third sound, started after them, has
        // played to its end; and a sound still kept would be answered by the stop.
        Replies third;
        call(soundchannel::kPlayFile, sound, third);
        QTRY_COMPARE_WITH_TIMEOUT(third.got, QStringList{"true"}, kPlayLimitMs);
        keeper->stopAll();
        QCOMPARE(first.got, QStringList{"true"});
        QCOMPARE(second.got, QStringList{"true"});
        QCOMPARE(third.got, QStringList{"true"});
    }

    void stoppedSoundIsFalse() {
        Replies replies;
        call(soundchannel::kPlayFile, sound, replies);
        QCOMPARE(keeper->playingCount(), 1);
        keeper->stopAll();
        QCOMPARE(replies.got, QStringList{"false"});
        QCOMPARE(keeper->playingCount(), 0);
    }

    void withoutHandlerTheCallFails() {
        channel.reset();
        Replies replies;
        call(soundchannel::kPlayFile, sound, replies);
        QCOMPARE(replies.got, QStringList{"error"});
    }
};

QTEST_GUILESS_MAIN(HostSoundChannelTest)
#include "host_sound_channel_test.moc"
