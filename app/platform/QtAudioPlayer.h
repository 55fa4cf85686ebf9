/*
 * An audio player over QMediaPlayer whose play is a coroutine resumed by an internal signal; its
 * flags tell the shared handlers whether a load is under way.
 */
#pragma once

#include "platform/AudioPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace tamsorel {

// The desktop's audio player: Qt Multimedia on the default output device.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject* parent = nullptr);

    void setVolume(double volume) override;
    QCoro::Task<void> play(QUrl source) override;
    void stop() override;
    bool reachedEnd() const override { return ended; }
    std::optional<std::chrono::milliseconds> position() const override;
    std::optional<std::chrono::milliseconds> duration() const override;

signals:
    // Wakes play on success and failure alike; play then looks at loadError and the media status.
    void loadSettled();

private:
    void onStatus(QMediaPlayer::MediaStatus status);

    // Declared before the player, which points to it, so that it is destroyed after the player.
    QAudioOutput output;
    QMediaPlayer player;
    bool ended = false;
    bool loading = false;
    QString loadError;
};

} // namespace tamsorel
