#pragma once

#include "alerts/SoundOutput.h"
#include "platform/AudioPlayer.h"

#include <QByteArray>
#include <QHash>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tamsorel {

// Plays one alert sound as reliably as a desktop allows, and completes when it has ended or
// its time budget ran out. Each candidate is tried four ways, always in this order: the
// system's command-line player on a file copy, the host's native sound channel on the same
// copy, a fresh audio player on the copy, and last the shared audio player on the compiled-in
// asset. Sounds asked for during the first seconds of the home screen wait for `readyAt`.
class SoundChain final : public SoundOutput {
public:
    struct Parts {
        // Absolute path of the command-line player; empty when the system has none.
        QString commandLinePlayer;
        // Makes an audio player: a fresh one for each sound that gets that far, and the shared
        // one the first time a sound gets to it.
        std::function<std::unique_ptr<AudioPlayer>()> newPlayer;
    };

    // macOS: afplay; Linux: the sound server's own player (pw-play, else paplay) on the PATH;
    // Qt Multimedia players.
    static Parts systemParts();
    static QString systemCommandLinePlayer();

    explicit SoundChain(Parts parts);
    ~SoundChain() override;

    QCoro::Task<void> init() override;
    QCoro::Task<void> playCandidates(QStringList names, bool ignoreReadyAt = false) override;
    QCoro::Task<QString> playTestSound() override;

    // How long a sound may take before the chain stops waiting for it.
    static std::chrono::milliseconds waitBudgetFor(const QString& name);
    // After the budget ran out without a completion report: how much longer to wait, from the
    // player's position and duration (absent when the player could not tell).
    static std::chrono::milliseconds tailWait(std::optional<std::chrono::milliseconds> position,
                                              std::optional<std::chrono::milliseconds> duration,
                                              std::chrono::milliseconds budget);
    // Where the on-disk copies live: the application data folder + "/tamsorel_sounds".
    static QString copiesFolder();

    // The asset's bytes, read once; absent when the asset cannot be read.
    std::optional<QByteArray> loadBytes(const QString& name);
    // The on-disk copy of a sound, written only when missing or of another length. Raises
    // `PlaybackError` when it cannot be written.
    static QString cachedSoundFile(const QString& name, const QByteArray& bytes);

private:
    QCoro::Task<bool> playViaCommandLine(QString path, std::chrono::milliseconds budget);
    QCoro::Task<bool> playViaChannel(QString path, std::chrono::milliseconds budget);
    QCoro::Task<void> playOne(QString name);
    QCoro::Task<void> playOnFreshPlayer(QString name, QString path);
    static QCoro::Task<void> awaitPlayback(AudioPlayer* player, QString name);
    AudioPlayer& sharedPlayer();

    Parts parts;
    QHash<QString, QByteArray> bytesCache;
    std::unique_ptr<AudioPlayer> shared;
    bool initStarted = false;
};

} // namespace tamsorel
