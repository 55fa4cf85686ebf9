#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace tamsorel {

// A sound that could not be played; its text is what the sound test shows after
// "Playback failed: ".
class PlaybackError : public std::runtime_error {
public:
    explicit PlaybackError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// One audio player: plays a local file or a compiled-in asset ("qrc:/sounds/...") and reports
// when the sound has reached its end. A player keeps its source after it ends, so position
// and duration stay readable.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setVolume(double volume) = 0;
    // Loads `source` and starts it; completes once it is playing. Raises `PlaybackError` when
    // the source cannot be opened or decoded.
    virtual QCoro::Task<void> play(QUrl source) = 0;
    virtual void stop() = 0;
    // Whether the sound started by the last `play` has reached its end.
    virtual bool reachedEnd() const = 0;
    // Absent while unknown.
    virtual std::optional<std::chrono::milliseconds> position() const = 0;
    virtual std::optional<std::chrono::milliseconds> duration() const = 0;

signals:
    // The sound started by the last `play` ended: at its end (true) or on an error (false).
    void finished(bool reachedItsEnd);
};

} // namespace tamsorel
