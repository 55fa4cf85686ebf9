#include "support/Pictures.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>
#include <zlib.h>

namespace tamsorel::test {
namespace {

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    const QByteArray typed = type + data;
    out += typed;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()),
                                                     static_cast<uInt>(typed.size()))),
                          crc.data());
    return out + crc;
}

} // namespace

QByteArray pngClaimingSize(quint32 width, quint32 height) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;                                                         // bits per sample
    header[9] = 6;                                                         // RGBA
    const QByteArray pixels = QByteArray::fromHex("789c6360000000020001"); // a few compressed zeros
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) + chunk("IDAT", pixels) +
           chunk("IEND", {});
}

QByteArray phonePhotoJpeg(QSize size) {
    static QHash<quint64, QByteArray> made;
    const quint64 key = (quint64(size.width()) << 32) | quint64(size.height());
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    QByteArray bytes;
    {
        QImage picture(size, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient light(0, 0, size.width(), size.height());
        light.setColorAt(0, QColor(0x87, 0xce, 0xeb));
        light.setColorAt(1, QColor(0x2e, 0x4a, 0x1e));
        painter.fillRect(picture.rect(), light);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 40; ++i) {
            painter.setBrush(QColor::fromHsv(i * 37 % 360, 150, 210));
            painter.drawEllipse(QPoint(i * 7919 % size.width(), i * 104729 % size.height()),
                                size.width() / 12, size.height() / 14);
        }
        painter.end();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        writer.write(picture);
    }
    made.insert(key, bytes);
    return bytes;
}

} // namespace tamsorel::test
