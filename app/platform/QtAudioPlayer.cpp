/*
 * Plays one sound through QMediaPlayer and turns its loading into something a coroutine can await.
 * play sets the source and waits for loadSettled, which the status and error handlers emit while
 * `loading` is set. A source that cannot be opened reaches the caller as a PlaybackError; once
 * loading is over, an error is reported as finished(false) and the end of the sound as
 * finished(true).
 */
#include "platform/QtAudioPlayer.h"

#include "platform/Timing.h"

#include <QCoroSignal>

namespace tamsorel {
namespace {

// Opening a short compiled-in or local file takes milliseconds; a backend that has said
// nothing after this long is not going to play it.
constexpr std::chrono::milliseconds kLoadLimit{3000};

} // namespace

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : AudioPlayer(parent) {
    player.setAudioOutput(&output);
    connect(&player, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::onStatus);
    connect(&player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
        if (loading) {
            loadError = message.isEmpty() ? QStringLiteral("The sound could not be opened") : message;
            emit loadSettled();
        } else {
            emit finished(false);
        }
    });
}

void QtAudioPlayer::setVolume(double volume) {
    output.setVolume(static_cast<float>(volume));
}

QCoro::Task<void> QtAudioPlayer::play(QUrl source) {
    ended = false;
    loadError.clear();
    // Set before the player is touched, because stop and setSource may already emit status changes
    // or errors, and the handlers must count those towards this load.
    loading = true;
    player.stop();
    player.setSource(source);
    const auto settled = [this] {
        const QMediaPlayer::MediaStatus status = player.mediaStatus();
        return !loadError.isEmpty() || status == QMediaPlayer::LoadedMedia ||
               status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::BufferingMedia ||
               status == QMediaPlayer::InvalidMedia;
    };
    // The source may have settled inside setSource. Waiting then would miss the signal already
    // sent and last until the time limit.
    if (!settled())
        co_await qCoro(this, &QtAudioPlayer::loadSettled, Timing::scaled(kLoadLimit));
    loading = false;
    if (!loadError.isEmpty())
        throw PlaybackError(loadError);
    // Still unsettled here means the wait ran into its limit, which counts as a failure like
    // invalid media.
    if (player.mediaStatus() == QMediaPlayer::InvalidMedia || !settled())
        throw PlaybackError(QStringLiteral("Cannot open %1").arg(source.toDisplayString()));
    player.play();
}

void QtAudioPlayer::stop() {
    player.stop();
}

std::optional<std::chrono::milliseconds> QtAudioPlayer::position() const {
    return std::chrono::milliseconds(player.position());
}

std::optional<std::chrono::milliseconds> QtAudioPlayer::duration() const {
    // The player reports 0 while the length is not known; callers get nullopt instead of a sound
    // of no length.
    if (player.duration() <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(player.duration());
}

void QtAudioPlayer::onStatus(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::BufferingMedia:
        if (loading)
            emit loadSettled();
        break;
    case QMediaPlayer::InvalidMedia:
        if (loading) {
            loadError = player.errorString().isEmpty() ? QStringLiteral("The sound could not be decoded")
                                                       : player.errorString();
            emit loadSettled();
        }
        break;
    case QMediaPlayer::EndOfMedia:
        // Lets finished(true) go out at most once for each play, even if the end status is
        // reported again.
        if (!ended) {
            ended = true;
            emit finished(true);
        }
        break;
    default:
        break;
    }
}

} // namespace tamsorel
