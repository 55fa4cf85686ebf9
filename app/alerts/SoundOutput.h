#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace tamsorel {

// Where the alert engine's sounds go. The program installs the playback chain; tests install a
// recorder. Until one is installed nothing is played and every request counts as played.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // One-time set-up (preloading the sounds); safe to start any number of times. Never raises.
    virtual QCoro::Task<void> init() = 0;
    // Plays the first of `names` (asset names such as "sounds/message-beep.mp3") that works and
    // completes when it has ended; raises the last error when none does. Unless `ignoreReadyAt`,
    // a request made before `AgentSounds::readyAt()` waits for it first.
    virtual QCoro::Task<void> playCandidates(QStringList names, bool ignoreReadyAt = false) = 0;
    // The settings screen's speaker check; returns the text to show. Never raises.
    virtual QCoro::Task<QString> playTestSound() = 0;
};

} // namespace tamsorel
