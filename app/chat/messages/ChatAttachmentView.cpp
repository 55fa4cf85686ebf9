/*
 * Measures and draws one attachment of a message row, and tells what a tap on it does. Pictures,
 * from an address or from local bytes, go through the shared image loader, whose state decides
 * between the cropped picture, a spinner and a broken-picture tile; a file is one line of text.
 * Layout, painting and taps ask the loader with the same key and box size, so they follow the same
 * state. The row keeps the address last painted, which bridges the wait when its picture gets a
 * new one.
 */
#include "chat/messages/ChatAttachmentView.h"

#include "chat/messages/MessageModel.h"
#include "ui/Icons.h"
#include "ui/ImageLoader.h"
#include "ui/Theme.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace tamsorel {
namespace {

constexpr qreal kSpinnerSize = 22;
constexpr int kSpinnerPeriodMs = 900;

// Without an application object the scale is 1. Otherwise Qt gives the highest ratio among the
// screens, so a picture is not decoded too small for a dense one.
qreal screenScale() {
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

// The pixels a picture in a bubble is decoded at: its box on this screen.
DrawnSize boxSize() {
    // At a scale of 2 the decoded size is twice kPicture in each direction.
    return {(ChatAttachmentView::kPicture * screenScale()).toSize(), DrawnSize::Fit::Cover};
}

// The picture of the local bytes or at the address, at the size of its box. Asking never
// decodes here: the loader does it on its workers and reports the key when done.
ImageLoader::State thumbnailOf(const MessageRow& row, const AttachmentContent& attachment, QImage* picture) {
    ImageLoader& loader = ImageLoader::instance();
    if (attachment.kind == AttachmentContent::Kind::LocalPicture)
        return loader.requestBytes(ChatAttachmentView::pictureKey(row, attachment), attachment.localBytes,
                                   picture, boxSize());
    return loader.request(attachment.url, picture, boxSize());
}

// Fills the box and cuts off what hangs over, keeping the picture's proportions. The clip is
// intersected with the painter's own, so nothing is drawn outside an area the caller has already
// limited.
void paintCropped(QPainter& painter, const QRectF& box, const QImage& picture) {
    QPainterPath clip;
    clip.addRoundedRect(box, ChatAttachmentView::kRadius, ChatAttachmentView::kRadius);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(clip, Qt::IntersectClip);
    // A 400 x 200 picture in a 100 x 100 box becomes 200 x 100; centred, it loses 50 on the left
    // and on the right.
    const QSizeF shown = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
                             shown.width(), shown.height()),
                      picture);
    painter.restore();
}

void paintSpinner(QPainter& painter, const QRectF& box) {
    // One clock for all spinners: the angle comes from the time alone, so they turn in step and no
    // row has to store a phase.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const qreal turn = static_cast<qreal>(clock.elapsed() % kSpinnerPeriodMs) / kSpinnerPeriodMs;
    const QRectF ring(box.center() - QPointF(kSpinnerSize / 2, kSpinnerSize / 2),
                      QSizeF(kSpinnerSize, kSpinnerSize));
    painter.save();
    painter.setPen(QPen(theme::onFill, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus makes the ring
    // turn clockwise. After 225 of the 900 ms the arc starts at -90 degrees; its span of 270
    // leaves a quarter open.
    painter.drawArc(ring, static_cast<int>(-turn * 360 * 16), 270 * 16);
    painter.restore();
}

void paintBroken(QPainter& painter, const QRectF& box, const AttachmentContent& attachment) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::photoShade);
    painter.drawRoundedRect(box, ChatAttachmentView::kRadius, ChatAttachmentView::kRadius);
    icons::paint(painter, QRectF(box.left(), box.top() + 18, box.width(), 32), QStringLiteral("broken_image"),
                 theme::withAlpha(theme::onFill, 0.9), 30);
    QFont nameFont = theme::font(13, QFont::DemiBold);
    painter.setFont(nameFont);
    painter.setPen(theme::onFill);
    const QFontMetricsF metrics(nameFont);
    const qreal nameTop = box.top() + 58;
    const QRectF nameBox(box.left() + 12, nameTop, box.width() - 24, 2 * metrics.lineSpacing());
    // Two lines at most: the second is cut with an ellipsis.
    QTextLayout layout(attachment.name, nameFont);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString shown;
    // The layout is used only to find where the lines break. They are joined with "\n" and drawn
    // without word wrap, so the breaks stay as found here.
    for (int lineNumber = 0; lineNumber < 2; ++lineNumber) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(nameBox.width());
        QString part = attachment.name.mid(line.textStart(), line.textLength());
        // When text is left after the second line, the whole rest of the name is elided to the
        // width, not just the part that fitted, so the ellipsis shows that something is missing.
        if (lineNumber == 1 && line.textStart() + line.textLength() < attachment.name.size())
            part = metrics.elidedText(attachment.name.mid(line.textStart()), Qt::ElideRight, nameBox.width());
        // Trimmed because a space left at the break would push the centred line to one side.
        shown += (lineNumber ? QStringLiteral("\n") : QString()) + part.trimmed();
    }
    layout.endLayout();
    painter.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop, shown);
    // The hint follows the same condition as tapOf() for a broken picture: without an address a
    // tap does nothing.
    if (!attachment.url.isEmpty()) {
        painter.setFont(theme::font(11));
        painter.setPen(theme::withAlpha(theme::onFill, 0.7));
        painter.drawText(QRectF(box.left(), box.bottom() - 28, box.width(), 18), Qt::AlignCenter,
                         QStringLiteral("Tap to open"));
    }
    painter.restore();
}

// Shared by sizeOf() and paint(), so the text measured is the text drawn.
QString fileLine(const AttachmentContent& attachment) {
    return QStringLiteral("File: ") + attachment.name;
}

} // namespace

QFont ChatAttachmentView::fileFont() {
    return theme::bodyFont();
}

// Local bytes have no address, so the row's serial names them: serial 7 gives "local:7". Rows with
// local pictures therefore need different serials, or they would share one key.
QString ChatAttachmentView::pictureKey(const MessageRow& row, const AttachmentContent& attachment) {
    if (attachment.kind == AttachmentContent::Kind::LocalPicture)
        return QStringLiteral("local:") + QString::number(row.serial);
    return attachment.url;
}

ChatAttachmentView::Shown ChatAttachmentView::shownOf(MessageRow& row, const AttachmentContent& attachment) {
    if (attachment.kind == AttachmentContent::Kind::File)
        return Shown::File;
    // Only the state is wanted here, so no image is passed to be filled.
    switch (thumbnailOf(row, attachment, nullptr)) {
    case ImageLoader::State::Ready:
        return Shown::Picture;
    case ImageLoader::State::Loading:
        return Shown::Loading;
    case ImageLoader::State::Failed:
        break;
    }
    return Shown::Broken;
}

// A loading picture takes the same room as a ready one, so the layout doesn't jump when it
// arrives. A file line is as wide as its text up to `maxWidth`; paint() shortens what doesn't fit.
QSizeF ChatAttachmentView::sizeOf(Shown shown, const AttachmentContent& attachment, qreal maxWidth) {
    switch (shown) {
    case Shown::Picture:
    case Shown::Loading:
        return kPicture;
    case Shown::Broken:
        return kBroken;
    case Shown::File:
        break;
    }
    const QFontMetricsF metrics(fileFont());
    // Rounded up, since a width cut to a whole pixel would be too narrow for the text.
    return {std::min(maxWidth, std::ceil(metrics.horizontalAdvance(fileLine(attachment)))),
            std::ceil(metrics.height())};
}

// Returns true only when the spinner was drawn, the one case that has to be painted again to keep
// moving. A previous picture standing in for a loading one returns false.
bool ChatAttachmentView::paint(QPainter& painter, const QRectF& box, MessageRow& row,
                               const AttachmentContent& attachment) {
    switch (attachment.kind) {
    case AttachmentContent::Kind::LocalPicture:
    case AttachmentContent::Kind::UrlPicture: {
        QImage picture;
        const ImageLoader::State state = thumbnailOf(row, attachment, &picture);
        if (state == ImageLoader::State::Ready) {
            // Remembered for the loading case below. A local picture has no address, so it leaves
            // the field as it was.
            if (attachment.kind == AttachmentContent::Kind::UrlPicture)
                row.shownPictureUrl = attachment.url;
            paintCropped(painter, box, picture);
            return false;
        }
        if (state == ImageLoader::State::Failed) {
            paintBroken(painter, box, attachment);
            return false;
        }
        // Loading: the picture shown before stays until the new one is there.
        if (!row.shownPictureUrl.isEmpty()) {
            QImage previous;
            // If the loader can't hand over the earlier picture, the shade and spinner below are
            // drawn instead.
            if (ImageLoader::instance().peek(row.shownPictureUrl, &previous, boxSize())) {
                paintCropped(painter, QRectF(box.topLeft(), kPicture), previous);
                return false;
            }
        }
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::photoShade);
        painter.drawRoundedRect(QRectF(box.topLeft(), kPicture), kRadius, kRadius);
        paintSpinner(painter, QRectF(box.topLeft(), kPicture));
        painter.restore();
        return true;
    }
    case AttachmentContent::Kind::File:
        break;
    }
    painter.save();
    QFont font = fileFont();
    // Added here and not in fileFont(), as the underline marks only files that open as links and
    // doesn't alter the measured width.
    font.setUnderline(attachment.fileIsLink());
    painter.setFont(font);
    painter.setPen(theme::onFill);
    const QFontMetricsF metrics(font);
    // Cut in the middle, so both "File: " and the file's ending stay readable. The extra half
    // pixel keeps rounding from shortening a name that just fits.
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(fileLine(attachment), Qt::ElideMiddle, box.width() + 0.5));
    painter.restore();
    return false;
}

// Asks for the state anew at the tap, so the answer follows the loader's present state. A picture
// still loading already opens the lightbox; a broken one or a file can at most open its address.
ChatAttachmentView::Tap ChatAttachmentView::tapOf(MessageRow& row, const AttachmentContent& attachment) {
    switch (shownOf(row, attachment)) {
    case Shown::Picture:
    case Shown::Loading:
        return attachment.kind == AttachmentContent::Kind::LocalPicture ? Tap::LightboxBytes
                                                                        : Tap::LightboxUrl;
    case Shown::Broken:
        return attachment.url.isEmpty() ? Tap::None : Tap::OpenUrl;
    case Shown::File:
        return attachment.fileIsLink() ? Tap::OpenUrl : Tap::None;
    }
    return Tap::None;
}

} // namespace tamsorel
