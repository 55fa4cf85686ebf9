#pragma once

#include "chat/MessageContent.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace tamsorel {

struct MessageRow;

// One attachment inside a bubble, painted by the message list: a picture from the bytes being
// sent, a picture from its address (a spinner box while it loads, the last picture shown kept
// meanwhile, a box with "Tap to open" when it cannot be loaded), or a "File: " line.
class ChatAttachmentView {
public:
    static constexpr QSizeF kPicture{240, 180};
    static constexpr QSizeF kBroken{240, 140};
    static constexpr qreal kRadius = 10;
    // Bigger pictures are not decoded at all: the claim in a file's header is not trusted with
    // the memory.
    static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
    static constexpr int kAllocationLimitMb = 256;

    enum class Shown : quint8 { Picture, Loading, Broken, File };
    enum class Tap : quint8 { None, LightboxBytes, LightboxUrl, OpenUrl };

    // What the attachment shows now; asks the picture loader (which starts a download).
    static Shown shownOf(MessageRow& row, const AttachmentContent& attachment);
    static QSizeF sizeOf(Shown shown, const AttachmentContent& attachment, qreal maxWidth);
    // Paints into `box`; says whether something on it moves (a spinner) and wants repainting.
    static bool paint(QPainter& painter, const QRectF& box, MessageRow& row,
                      const AttachmentContent& attachment);
    static Tap tapOf(MessageRow& row, const AttachmentContent& attachment);
    static QFont fileFont();

    // Decodes a picture from bytes in memory without trusting its header with the memory; with
    // `cover`, scaled down while decoding to just cover that many pixels.
    static std::optional<QImage> decodeLimited(const QByteArray& bytes, QSize cover = {});
};

} // namespace tamsorel
