#include "ui/DecodePicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>
#include <atomic>

namespace tamsorel {
namespace {

std::atomic<int> mainThreadDecodes{0};

// The scale a JPEG decoder reads at: 1, 1/2, 1/4 or 1/8, the smallest that still covers the
// wanted size.
int jpegDenominator(QSize full, QSize wanted) {
    if (wanted.isEmpty())
        return 1;
    const int ratio = std::min(full.width() / wanted.width(), full.height() / wanted.height());
    int denominator = 1;
    while (denominator < 8 && denominator * 2 <= ratio)
        denominator *= 2;
    return denominator;
}

} // namespace

int picturesDecodedOnMainThread() {
    return mainThreadDecodes.load();
}

QImage decodePicture(QImageReader& reader, DrawnSize size, int memoryLimitMb) {
    if (QCoreApplication* app = QCoreApplication::instance();
        app && QThread::currentThread() == app->thread())
        ++mainThreadDecodes;
    reader.setAutoTransform(true);
    const qint64 limitBytes = qint64(memoryLimitMb) * 1024 * 1024;
    // The size the header claims, checked before any pixel memory is asked for: a few bytes
    // may claim billions of pixels.
    const QSize claimed = reader.size();
    if (claimed.isValid()) {
        if (claimed.isEmpty())
            return {};
        QSize wanted = size.pixels;
        // The wanted size is for the upright picture; the decoder works before turning it.
        if (wanted.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            wanted.transpose();
        QSize target = claimed;
        if (!wanted.isEmpty()) {
            target = claimed.scaled(wanted, size.fit == DrawnSize::Fit::Cover ? Qt::KeepAspectRatioByExpanding
                                                                              : Qt::KeepAspectRatio);
            target = target.expandedTo(QSize(1, 1));
            if (target.width() >= claimed.width() || target.height() >= claimed.height())
                target = claimed;
        }
        // JPEG is decoded at a fraction of its size; other formats decode the whole picture and
        // scale it after.
        const bool jpeg = reader.format() == "jpeg";
        int denominator = jpeg ? jpegDenominator(claimed, target) : 1;
        const auto readAt = [&](int over) {
            return QSize((claimed.width() + over - 1) / over, (claimed.height() + over - 1) / over);
        };
        const auto bytesOf = [](QSize pixels) {
            return qint64(pixels.width()) * qint64(pixels.height()) * 4;
        };
        qint64 pixelBytes =
            bytesOf(readAt(denominator)) + (target == readAt(denominator) ? 0 : bytesOf(target));
        // A JPEG too large to decode whole at the size asked for (a 48-megapixel photo zoomed
        // into) is read at the largest fraction that fits instead: fewer pixels, never none.
        while (jpeg && pixelBytes > limitBytes && denominator < 8) {
            denominator *= 2;
            if (readAt(denominator).width() < target.width())
                target = readAt(denominator);
            pixelBytes = bytesOf(readAt(denominator)) + (target == readAt(denominator) ? 0 : bytesOf(target));
        }
        if (pixelBytes > limitBytes)
            return {};
        if (target != claimed)
            reader.setScaledSize(target);
        // Qt's own check is on one image at a time; ours above counts the scaled copy too.
        reader.setAllocationLimit(std::max(1, memoryLimitMb));
    } else {
        reader.setAllocationLimit(memoryLimitMb);
    }
    QImage picture;
    if (!reader.read(&picture))
        return {};
    return picture;
}

QImage decodePicture(const QByteArray& bytes, DrawnSize size, int memoryLimitMb) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    return decodePicture(reader, size, memoryLimitMb);
}

QImage decodePicture(QImageReader& reader, int memoryLimitMb) {
    return decodePicture(reader, DrawnSize{}, memoryLimitMb);
}

QImage decodePicture(const QByteArray& bytes, int memoryLimitMb) {
    return decodePicture(bytes, DrawnSize{}, memoryLimitMb);
}

} // namespace tamsorel
