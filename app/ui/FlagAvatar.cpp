#include "ui/FlagAvatar.h"

#include "ui/Icons.h"
#include "ui/ImageLoader.h"

#include <QPainter>
#include <QPainterPath>

namespace tamsorel {
namespace {

// The flag: 0.95 × radius across, a 1.5 px white ring, reaching 2 px beyond the avatar.
constexpr qreal kFlagScale = 0.95;
constexpr qreal kFlagRing = 1.5;
constexpr qreal kFlagOverhang = 2.0;
const QColor kPlaceholder{0xD1, 0xD5, 0xDB};
const QColor kLoadingFill{0xF3, 0xF4, 0xF6};

// A faint shadow (black at 12 %, blur 3) drawn as a soft radial falloff under the circle.
void paintShadow(QPainter& painter, const QPointF& centre, qreal radius) {
    constexpr qreal kBlur = 3.0;
    QRadialGradient gradient(centre + QPointF(0, 0.5), radius + kBlur);
    const qreal edge = radius / (radius + kBlur);
    gradient.setColorAt(0, QColor(0, 0, 0, 31));
    gradient.setColorAt(edge, QColor(0, 0, 0, 31));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre + QPointF(0, 0.5), radius + kBlur, radius + kBlur);
}

void paintFlag(QPainter& painter, const QRectF& avatar, const QString& flagUrl, qreal radius) {
    const qreal diameter = kFlagScale * radius;
    const qreal outer = diameter + 2 * kFlagRing;
    const QRectF ringBox(avatar.right() + kFlagOverhang - outer, avatar.bottom() + kFlagOverhang - outer,
                         outer, outer);
    const QRectF pictureBox = ringBox.adjusted(kFlagRing, kFlagRing, -kFlagRing, -kFlagRing);

    QImage picture;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (pictureBox.size() * scale).toSize().expandedTo(QSize(1, 1));
    const ImageLoader::State state =
        ImageLoader::instance().request(flagUrl, &picture, {pixels, DrawnSize::Fit::Cover});
    if (state == ImageLoader::State::Failed) {
        // A flag that cannot be loaded: a grey square with a globe.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPlaceholder);
        painter.drawRect(pictureBox);
        icons::paint(painter, pictureBox, QStringLiteral("public"), Qt::white,
                     std::max(8, qRound(diameter * 0.8)));
        return;
    }

    paintShadow(painter, ringBox.center(), outer / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(ringBox);
    if (state == ImageLoader::State::Loading) {
        painter.setBrush(kLoadingFill);
        painter.drawEllipse(pictureBox);
        return;
    }
    // Cropped to fill the circle: the picture's shorter side spans the diameter.
    QPainterPath clip;
    clip.addEllipse(pictureBox);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    const QSizeF scaled = QSizeF(picture.size()).scaled(pictureBox.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(pictureBox.center().x() - scaled.width() / 2,
                        pictureBox.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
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
    painter.setPen(Qt::white);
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
