#include "ui/DecodePicture.h"

#include <QBuffer>
#include <QImageReader>

namespace tamsorel {

QImage decodePicture(QImageReader& reader, int memoryLimitMb) {
    reader.setAutoTransform(true);
    reader.setAllocationLimit(memoryLimitMb);
    // The size the header claims, checked before any pixel memory is asked for: a few bytes
    // may claim billions of pixels.
    const QSize claimed = reader.size();
    if (claimed.isValid()) {
        const qint64 pixelBytes = qint64(claimed.width()) * qint64(claimed.height()) * 4;
        if (claimed.isEmpty() || pixelBytes > qint64(memoryLimitMb) * 1024 * 1024)
            return {};
    }
    QImage picture;
    if (!reader.read(&picture))
        return {};
    return picture;
}

QImage decodePicture(const QByteArray& bytes, int memoryLimitMb) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    return decodePicture(reader, memoryLimitMb);
}

} // namespace tamsorel
