#pragma once

#include "chat/messages/MessageContent.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace tamsorel {

struct MessageRow;

// One attachment inside a bubble, painted by the message list: a picture from the bytes being
// sent or from its address (a spinner box while it is fetched or decoded, the last picture
// shown kept meanwhile, a box with "Tap to open" when it cannot be loaded), or a "File: " line.
class ChatAttachmentView {
public:
    static constexpr QSizeF kPicture{240, 180};
    static constexpr QSizeF kBroken{240, 140};
    static constexpr qreal kRadius = 10;

    enum class Shown : quint8 { Picture, Loading, Broken, File };
    enum class Tap : quint8 { None, LightboxBytes, LightboxUrl, OpenUrl };

    // The name the picture loader reports the attachment's picture under.
    static QString pictureKey(const MessageRow& row, const AttachmentContent& attachment);
    // What the attachment shows now; asks the picture loader (which starts its work).
    static Shown shownOf(MessageRow& row, const AttachmentContent& attachment);
    static QSizeF sizeOf(Shown shown, const AttachmentContent& attachment, qreal maxWidth);
    // Paints into `box`; says whether something on it moves (a spinner) and wants repainting.
    static bool paint(QPainter& painter, const QRectF& box, MessageRow& row,
                      const AttachmentContent& attachment);
    static Tap tapOf(MessageRow& row, const AttachmentContent& attachment);
    static QFont fileFont();
};

} // namespace tamsorel
