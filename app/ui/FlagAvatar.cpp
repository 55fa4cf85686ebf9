#include "ui/FlagAvatar.h"

#include "ui/Icons.h"
#include "ui/ImageLoader.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tamsorel {
namespace {

// The flag: 0.95 × radius across, its height from the picture's own proportions, in a 1.5 px
// white frame reaching 2 px beyond the avatar at its lower right.
constexpr qreal kFlagScale = 0.95;
constexpr qreal kFlagRing = 1.5;
constexpr qreal kFlagOverhang = 2.0;
constexpr qreal kFlagCorner = 2.0;
// Proportions before the picture is there (most flags are 3:2), and the range a picture's own
// proportions are kept within so that an odd one still reads as a flag.
constexpr qreal kFlagUsualHeight = 2.0 / 3.0;
constexpr qreal kFlagMinHeight = 0.5;
constexpr qreal kFlagMaxHeight = 1.0;

// A faint shadow (black at 12 %, blur 3) around the frame.
void paintShadow(QPainter& painter, const QRectF& frame) {
    constexpr qreal kBlur = 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withAlpha(theme::shadow, 31 / 255.0));
    painter.drawRoundedRect(frame.adjusted(-kBlur / 2, -kBlur / 2 + 0.5, kBlur / 2, kBlur / 2 + 0.5),
                            kFlagCorner + kFlagRing + kBlur / 2, kFlagCorner + kFlagRing + kBlur / 2);
}

void paintFlag(QPainter& painter, const QRectF& avatar, const QString& flagUrl, qreal radius) {
    QImage picture;
    // The whole flag, scaled: a crop to a circle leaves some flags reading as another country's.
    const qreal width = kFlagScale * radius;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(width, width * kFlagMaxHeight) * scale).toSize().expandedTo(QSize(1, 1));
    const ImageLoader::State state =
        ImageLoader::instance().request(flagUrl, &picture, {pixels, DrawnSize::Fit::Inside});
    const qreal proportion =
        state == ImageLoader::State::Ready && !picture.isNull()
            ? std::clamp(qreal(picture.height()) / picture.width(), kFlagMinHeight, kFlagMaxHeight)
            : kFlagUsualHeight;
    const QSizeF pictureSize(width, width * proportion);
    const QRectF frame(avatar.right() + kFlagOverhang - pictureSize.width() - 2 * kFlagRing,
                       avatar.bottom() + kFlagOverhang - pictureSize.height() - 2 * kFlagRing,
                       pictureSize.width() + 2 * kFlagRing, pictureSize.height() + 2 * kFlagRing);
    const QRectF pictureBox = frame.adjusted(kFlagRing, kFlagRing, -kFlagRing, -kFlagRing);

    if (state == ImageLoader::State::Failed) {
        // A flag that cannot be loaded: a grey box with a globe.
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::mutedMark);
        painter.drawRect(pictureBox);
        icons::paint(painter, pictureBox, QStringLiteral("public"), theme::onFill,
                     std::max(8, qRound(pictureBox.height() * 0.9)));
        return;
    }

    paintShadow(painter, frame);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::onFill);
    painter.drawRoundedRect(frame, kFlagCorner + kFlagRing, kFlagCorner + kFlagRing);
    if (state == ImageLoader::State::Loading) {
        painter.setBrush(theme::loadingFill);
        painter.drawRoundedRect(pictureBox, kFlagCorner, kFlagCorner);
        return;
    }
    const QSizeF scaled = QSizeF(picture.size()).scaled(pictureBox.size(), Qt::KeepAspectRatio);
    const QRectF target(pictureBox.center().x() - scaled.width() / 2,
                        pictureBox.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    QPainterPath clip;
    clip.addRoundedRect(target, kFlagCorner, kFlagCorner);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(target, picture);
    painter.restore();
}

} // namespace

FlagAvatar::FlagAvatar(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&ImageLoader::instance(), &ImageLoader::settled, this, [this](const QString& url) {
        if (url == flagUrl)
            update();
    });
}

void FlagAvatar::set(const QString& newName, const QString& newFlagUrl, const QColor& newColor,
                     qreal newRadius) {
    name = newName;
    flagUrl = newFlagUrl;
    color = newColor;
    if (radius != newRadius) {
        radius = newRadius;
        updateGeometry();
    }
    setAccessibleName(name);
    update();
}

QSize FlagAvatar::sizeHint() const {
    // Room for the flag's overhang.
    const int side = qCeil(2 * radius + kFlagOverhang);
    return {side, side};
}

QString FlagAvatar::initialOf(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // One code point, so that a name that starts outside the basic plane keeps its character.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

bool FlagAvatar::showsFlag(const QString& flagUrl) {
    return flagUrl.startsWith(QLatin1String("http"));
}

void FlagAvatar::paint(QPainter& painter, QPointF topLeft, const QString& name, const QString& flagUrl,
                       const QColor& color, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF avatar(topLeft, QSizeF(2 * radius, 2 * radius));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(avatar);

    QFont font = painter.font();
    font.setPixelSize(std::max(1, qRound(radius * 0.75)));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(theme::onFill);
    painter.drawText(avatar, Qt::AlignCenter, initialOf(name));

    if (showsFlag(flagUrl))
        paintFlag(painter, avatar, flagUrl, radius);
    painter.restore();
}

void FlagAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(0, 0), name, flagUrl, color, radius);
}

} // namespace tamsorel
