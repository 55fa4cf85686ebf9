// A conversation with ten 12-megapixel phone photos (4032 × 3024 JPEGs, already in the picture
// disk cache, as after an earlier run) among sixty text messages: the list is opened, left to
// settle, then scrolled to the top and back down a step per frame. Prints the longest time the
// UI thread did not come back to its event loop (a 1 ms timer measures the gaps), how many gaps
// were longer than a frame (8 and 16 ms), the UI thread's processor time, and how the pictures
// ended up (shown or broken). Beside the wall-clock gaps, which also count the time the system
// gave the processor to other processes, it prints the UI thread's own processor time per event
// dispatch (the longest, and how many took more than 8 and 16 ms): the figure a loaded machine
// does not blur.
#include "DispatchTimes.h"
#include "api/Api.h"
#include "chat/messages/ChatAttachmentView.h"
#include "chat/messages/MessageList.h"
#include "chat/messages/MessageModel.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace tamsorel;
using bench::DispatchTimes;
using bench::threadMs;
using bench::TimedApplication;

namespace {

constexpr int kPhotos = 10;
constexpr QSize kPhotoSize{4032, 3024};
constexpr int kSettleMs = 3000;
constexpr int kScrollStep = 90;

// A photo-like picture: gradients and shapes, so that the JPEG is of a realistic size.
QByteArray phonePhoto(int seed) {
    QImage picture(kPhotoSize, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, kPhotoSize.width(), kPhotoSize.height());
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 140) % 360, 200, 90));
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 120; ++i) {
        painter.setBrush(QColor::fromHsv((seed * 13 + i * 29) % 360, 160, 200, 140));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(
            QPointF((i * 397 + seed * 111) % kPhotoSize.width(), (i * 211) % kPhotoSize.height()),
            40 + i % 300, 30 + (i * 7) % 200);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(88);
    writer.write(picture);
    return bytes;
}

QString photoUrl(int index) {
    return QStringLiteral("http://127.0.0.1:9/storage/photo-%1.jpg").arg(index);
}

// Gaps between the ticks of a 1 ms timer: the time the UI thread spent away from its loop.
class StallWatch : public QObject {
public:
    StallWatch() {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, this, [this] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const double gap = now - last - 1;
            last = now;
            longest = std::max(longest, gap);
            if (gap > 8)
                ++over8;
            if (gap > 16)
                ++over16;
        });
    }
    void start() {
        clock.start();
        last = 0;
        longest = 0;
        over8 = over16 = 0;
        cpu = threadMs();
        TimedApplication::times = {};
        ticker.start();
    }
    void stop() {
        ticker.stop();
        cpu = threadMs() - cpu;
        dispatch = TimedApplication::times;
    }
    void report(const char* phase) const {
        std::printf("%-34s longest stall %7.1f ms, %3d stalls > 8 ms, %3d > 16 ms, UI thread %7.1f ms\n",
                    phase, longest, over8, over16, cpu);
        std::printf("%-34s longest dispatch %7.1f ms UI-thread CPU, %3d > 8 ms, %3d > 16 ms (of %d)\n", "",
                    dispatch.longest, dispatch.over8, dispatch.over16, dispatch.dispatches);
    }

private:
    QTimer ticker;
    QElapsedTimer clock;
    double last = 0;
    double longest = 0;
    int over8 = 0;
    int over16 = 0;
    double cpu = 0;
    DispatchTimes dispatch;
};

void runFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamsorel-picture-bench"));
    QStandardPaths::setTestModeEnabled(true);
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));

    // The photos are in the disk cache, named as the loader names them: nothing is downloaded.
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(QStringLiteral("pictures"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    qint64 photoBytes = 0;
    for (int i = 0; i < kPhotos; ++i) {
        const QByteArray bytes = phonePhoto(i);
        photoBytes += bytes.size();
        QFile file(folder + u'/' +
                   QString::fromLatin1(
                       QCryptographicHash::hash(photoUrl(i).toUtf8(), QCryptographicHash::Sha1).toHex()));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    std::printf("%d photos of %d x %d, %.1f MB of JPEG in all\n", kPhotos, kPhotoSize.width(),
                kPhotoSize.height(), static_cast<double>(photoBytes) / 1e6);

    // The same conversation without its photos first: what the machine itself holds the
    // thread up by (other processes, the painting of text), to compare with.
    const auto conversation = [](bool photos) {
        QJsonArray messages;
        for (int i = 1; i <= 70; ++i) {
            QJsonObject record{{"id", i}, {"sender_type", i % 2 ? "visitor" : "agent"}};
            if (i % 7 == 0 && photos)
                record["attachment"] = QJsonObject{{"kind", "image"},
                                                   {"name", QStringLiteral("IMG_%1.jpg").arg(i)},
                                                   {"url", photoUrl(i / 7 - 1)}};
            else
                record["body"] = QStringLiteral("Message %1: the parcel arrived, please have a look").arg(i);
            messages.append(record);
        }
        return messages;
    };
    MessageList* list = nullptr;
    for (const bool photos : {false, true}) {
        QMainWindow window;
        window.resize(1280, 820);
        list = new MessageList;
        window.setCentralWidget(list);
        window.show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        std::printf("%s\n", photos ? "with the ten photos:" : "without photos, for comparison:");

        StallWatch watch;
        watch.start();
        TimedApplication::dispatch([&] {
            list->setMessages(conversation(photos), {"Lena Fischer", "", QColor(0x0E, 0x7C, 0x86), ""});
            list->scrollToBottom();
        });
        runFor(kSettleMs);
        watch.stop();
        watch.report("  open, at the newest message:");

        QScrollBar* bar = list->verticalScrollBar();
        watch.start();
        QElapsedTimer scrolling;
        scrolling.start();
        bool up = true;
        int frames = 0;
        while (scrolling.elapsed() < 20'000) {
            TimedApplication::dispatch(
                [&] { bar->setValue(bar->value() + (up ? -kScrollStep : kScrollStep)); });
            ++frames;
            runFor(16);
            if (up && bar->value() == 0)
                up = false;
            else if (!up && bar->value() == bar->maximum())
                break;
        }
        runFor(kSettleMs);
        watch.stop();
        watch.report("  scrolled to the top and back:");
        if (!photos)
            continue;
        int shown = 0;
        int broken = 0;
        const MessageModel* model = list->messageModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const MessageRow& message = model->row(row);
            if (!message.content().attachment || !message.laidOutFor)
                continue;
            if (message.attachmentSize == ChatAttachmentView::kBroken)
                ++broken;
            else
                ++shown;
        }
        std::printf("  %d scroll frames; pictures laid out: %d shown, %d broken\n", frames, shown, broken);
    }
    QDir(folder).removeRecursively();
    return 0;
}
