/*
 * Shows a picked file as a small chip and reports a press on its close button through a signal.
 * setFile() puts up the name and a file icon at once, then has a picture decoded on the image
 * loader's worker pool. The result comes back through a future watcher to setThumbnail(), which
 * rounds it and replaces the icon. A generation counter, raised for each new file, ties a finished
 * decode to the file it was started for, so a late result can't appear beside another name.
 */
#include "chat/composer/AttachmentChip.h"

#include "chat/ChatImages.h"
#include "ui/Icons.h"
#include "ui/ImageLoader.h"
#include "ui/Theme.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QtConcurrent>

namespace tamsorel {
namespace {

constexpr int kRadius = 12;
constexpr int kThumbnailRadius = 8;

// A square thumbnail cropped to fill. Decoding reads only as much of the picture as the small
// size needs where the format allows it, within the limits of every picture from outside.
QImage decodeThumbnail(const QByteArray& bytes, int side) {
    QImage image = decodePicture(bytes, DrawnSize{{side, side}, DrawnSize::Fit::Cover});
    if (image.isNull())
        return image;
    // Scales when neither side fits yet, so that the shorter one becomes `side`. With side 88, a
    // 400 by 300 picture becomes 117 by 88, and the copy below starts at x = 14.
    if (image.width() != side && image.height() != side)
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

} // namespace

AttachmentChip::AttachmentChip(QWidget* parent)
    : QWidget(parent)
    , icon(new QLabel(this))
    , name(new QLabel(this))
    , close(new QToolButton(this)) {
    // paintEvent() draws the rounded background itself.
    setAttribute(Qt::WA_StyledBackground, false);
    icon->setFixedSize(kThumbnail, kThumbnail);
    icon->setAlignment(Qt::AlignCenter);
    name->setFont(theme::font(13, QFont::DemiBold));
    name->setMaximumWidth(kNameWidth);
    theme::follow(this, [this] {
        close->setIcon(icons::icon(QStringLiteral("close"), theme::textSecondary, 18));
        // Redraws the file icon in the new accent colour while it is what the label shows. An
        // empty label has no file yet, and a thumbnail must not be overwritten.
        if (thumbnail.isNull() && !icon->pixmap().isNull())
            icon->setPixmap(
                icons::icon(QStringLiteral("insert_drive_file"), theme::accent, 26).pixmap(26, 26));
    });
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Remove attachment"));
    close->setAccessibleName(QStringLiteral("Remove attachment"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(28, 28);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(10);
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(close);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    connect(close, &QToolButton::clicked, this, &AttachmentChip::removeRequested);
}

void AttachmentChip::setFile(const PickedFile& file) {
    // The composer hands the file in again at every change of its own (the emoji panel, "/",
    // the send lock): the same file keeps its thumbnail and is not decoded again.
    if (shown && shown->name == file.name && shown->size == file.size && shown->path == file.path &&
        shown->bytes.isSharedWith(file.bytes))
        return;
    shown = file;
    fullName = file.name;
    name->setText(QFontMetrics(name->font()).elidedText(file.name, Qt::ElideRight, kNameWidth));
    name->setToolTip(file.name);
    setAccessibleName(QStringLiteral("Attachment: %1").arg(file.name));
    // From here on the result of a decode still running for the previous file is out of date.
    ++generation;
    thumbnail = {};
    icon->setPixmap(icons::icon(QStringLiteral("insert_drive_file"), theme::accent, 26).pixmap(26, 26));
    if (!chat_images::isImagePickedFile(file) || file.bytes.isEmpty())
        return;
    // A large picture takes a while to decode; the window stays responsive meanwhile.
    const qreal ratio = devicePixelRatioF();
    // Decoded in device pixels to stay sharp: at a ratio of 1.5 the 44 logical pixels need 66.
    const int side = static_cast<int>(kThumbnail * ratio);
    // The watcher is a child of the chip, so a chip deleted during the decode takes it along and
    // the handler doesn't run.
    auto* watcher = new QFutureWatcher<QImage>(this);
    ++decodesStarted;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, made = generation, ratio] {
        watcher->deleteLater();
        // If picture A started as generation 1 and B has since made it 2, A's result stops here.
        if (made != generation)
            return;
        QImage image = watcher->result();
        image.setDevicePixelRatio(ratio);
        setThumbnail(image);
    });
    // Set after the connection, so that a decode that ends quickly still reaches the handler.
    watcher->setFuture(
        QtConcurrent::run(&ImageLoader::instance().workers(), decodeThumbnail, file.bytes, side));
}

void AttachmentChip::setThumbnail(const QImage& image) {
    // A picture that can't be decoded keeps the file icon that setFile() put up.
    if (image.isNull())
        return;
    QPixmap rounded(image.size());
    // With the ratio set before painting, the painter works in logical pixels, and kThumbnail
    // covers the whole pixmap.
    rounded.setDevicePixelRatio(image.devicePixelRatio());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kThumbnail, kThumbnail), kThumbnailRadius, kThumbnailRadius);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, kThumbnail, kThumbnail), image);
    painter.end();
    thumbnail = rounded;
    icon->setPixmap(thumbnail);
}

QString AttachmentChip::shownName() const {
    return name->text();
}

void AttachmentChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::chipFill);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

} // namespace tamsorel
