#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tamsorel {

// Plays sound files natively and keeps each one alive until it has ended. Several sounds may
// play at once; each has its own answer.
class SoundKeeper {
public:
    virtual ~SoundKeeper() = default;

    // Starts the file at `path`. `done` is called exactly once on the UI thread: true when the
    // sound played to its end, false when it could not be played (possibly before `play`
    // returns) or stopped early.
    virtual void play(const QString& path, std::function<void(bool)> done) = 0;
    // Sounds started and not yet ended.
    virtual int playingCount() const = 0;
    // Stops every sound; each is answered false.
    virtual void stopAll() = 0;
    // Starts, off the UI thread, what the first sound would otherwise wait for. Called once the
    // first screen is on show; `play` works without it.
    virtual void prepare() {}
};

// The platform's own player: NSSound on macOS, GStreamer elsewhere.
std::unique_ptr<SoundKeeper> makeSystemSoundKeeper();

// Serves the native sound channel with `keeper` for as long as the returned handle lives.
class SoundChannelHost {
public:
    explicit SoundChannelHost(SoundKeeper& keeper);
    ~SoundChannelHost();
    SoundChannelHost(const SoundChannelHost&) = delete;
    SoundChannelHost& operator=(const SoundChannelHost&) = delete;
};

} // namespace tamsorel
