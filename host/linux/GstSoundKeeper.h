#pragma once

#include "SoundKeeper.h"

#include <QObject>
#include <vector>

// GStreamer's own name for its element type, declared here to keep its headers out of ours.
typedef struct _GstElement GstElement; // NOLINT(bugprone-reserved-identifier)

namespace tamsorel {

// The sound keeper on GStreamer: one `playbin` per sound, held until its end of stream
// (true), an error (false) or a stop (false).
class GstSoundKeeper final : public QObject, public SoundKeeper {
    Q_OBJECT
public:
    // `audioSink` is a pipeline description for the audio sink ("fakesink sync=true" plays
    // silently in real time); empty means the system's default output.
    explicit GstSoundKeeper(QString audioSink = {});
    // Ends every sound without answering: it is only destroyed when the process ends.
    ~GstSoundKeeper() override;

    void play(const QString& path, std::function<void(bool)> done) override;
    void prepare() override;
    int playingCount() const override { return int(active.size()); }
    void stopAll() override;

private:
    struct Playing {
        quint64 id = 0;
        GstElement* pipeline = nullptr;
        std::function<void(bool)> done;
    };

    void finish(quint64 id, bool played);
    static void release(GstElement* pipeline);

    QString sinkDescription;
    std::vector<Playing> active;
    quint64 nextId = 1;
};

} // namespace tamsorel
