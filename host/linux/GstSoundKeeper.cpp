#include "linux/GstSoundKeeper.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <gst/gst.h>

namespace tamsorel {
namespace {

// playbin's "flags": audio only, so that a file with a picture track opens no window.
constexpr int kAudioOnly = 0x2;

// What the bus of one pipeline needs to report its end to the keeper from a streaming thread.
struct BusTicket {
    QPointer<GstSoundKeeper> keeper;
    quint64 id;
};

} // namespace

std::unique_ptr<SoundKeeper> makeSystemSoundKeeper() {
    return std::make_unique<GstSoundKeeper>();
}

GstSoundKeeper::GstSoundKeeper(QString audioSink)
    : sinkDescription(std::move(audioSink)) {}

void GstSoundKeeper::prepare() {
    // GStreamer reads (in a fresh home folder: builds) its plugin registry when it starts, which
    // takes from a few milliseconds to seconds of work: on a worker thread, and after the first
    // frame. A sound played meanwhile waits for it.
    if (!gst_is_initialized())
        QThreadPool::globalInstance()->start([] { gst_init(nullptr, nullptr); });
}

GstSoundKeeper::~GstSoundKeeper() {
    // The process is ending: nobody is left to hear an answer.
    for (Playing& sound : active)
        release(sound.pipeline);
}

void GstSoundKeeper::play(const QString& path, std::function<void(bool)> done) {
    // Returns at once once started; waits for a start still under way.
    gst_init(nullptr, nullptr);
    const QFileInfo file(path);
    if (!file.isAbsolute() || !file.isFile() || !file.isReadable()) {
        done(false);
        return;
    }
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), &error);
    GstElement* pipeline = uri ? gst_element_factory_make("playbin", nullptr) : nullptr;
    if (!pipeline) {
        g_clear_error(&error);
        g_free(uri);
        done(false);
        return;
    }
    g_object_set(pipeline, "uri", uri, "volume", 1.0, "flags", kAudioOnly, nullptr);
    g_free(uri);
    if (!sinkDescription.isEmpty()) {
        GstElement* sink = gst_parse_bin_from_description(sinkDescription.toUtf8().constData(), TRUE, &error);
        if (!sink) {
            g_clear_error(&error);
            gst_object_unref(pipeline);
            done(false);
            return;
        }
        g_object_set(pipeline, "audio-sink", sink, nullptr);
    }

    const quint64 id = nextId++;
    // The bus speaks on GStreamer's threads; the answer is handed to the UI thread, where the
    // keeper's list lives. A ticket of a sound that is already gone finds nothing there.
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
            const auto* ticket = static_cast<BusTicket*>(data);
            const GstMessageType type = GST_MESSAGE_TYPE(message);
            if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
                const bool played = type == GST_MESSAGE_EOS;
                const quint64 soundId = ticket->id;
                QPointer<GstSoundKeeper> keeper = ticket->keeper;
                if (keeper) {
                    QMetaObject::invokeMethod(
                        keeper.data(),
                        [keeper, soundId, played] {
                            if (keeper)
                                keeper->finish(soundId, played);
                        },
                        Qt::QueuedConnection);
                }
            }
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        new BusTicket{QPointer<GstSoundKeeper>(this), id},
        [](gpointer data) { delete static_cast<BusTicket*>(data); });
    gst_object_unref(bus);

    active.push_back(Playing{id, pipeline, std::move(done)});
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        finish(id, false);
        return;
    }
}

void GstSoundKeeper::stopAll() {
    while (!active.empty())
        finish(active.front().id, false);
}

void GstSoundKeeper::finish(quint64 id, bool played) {
    const auto found =
        std::find_if(active.begin(), active.end(), [id](const Playing& sound) { return sound.id == id; });
    if (found == active.end())
        return;
    Playing sound = std::move(*found);
    active.erase(found);
    release(sound.pipeline);
    if (sound.done)
        sound.done(played);
}

void GstSoundKeeper::release(GstElement* pipeline) {
    // Stopping joins the streaming threads, so no message of this pipeline arrives afterwards.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
}

} // namespace tamsorel
