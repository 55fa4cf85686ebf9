#include "ui/AgentAvatar.h"

#include "ui/ImageLoader.h"
#include "ui/RoundPicture.h"
#include "ui/Theme.h"

#include <QPainter>

namespace tamsorel {

AgentAvatar::AgentAvatar(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&ImageLoader::instance(), &ImageLoader::settled, this, [this](const QString& settledUrl) {
        if (settledUrl == url)
            update();
    });
}

void AgentAvatar::set(const QString& newUrl, const QString& newName, qreal newRadius) {
    url = newUrl;
    name = newName;
    if (radius != newRadius) {
        radius = newRadius;
        updateGeometry();
    }
    update();
}

QSize AgentAvatar::sizeHint() const {
    const int side = qCeil(2 * radius);
    return {side, side};
}

QString AgentAvatar::initialOf(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A");
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

void AgentAvatar::paint(QPainter& painter, QPointF topLeft, const QString& url, const QString& name,
                        qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(topLeft, QSizeF(2 * radius, 2 * radius));
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::accent);
    painter.drawEllipse(circle);

    if (url.startsWith(QLatin1String("http"))) {
        // Loading or failed: the plain accent circle, never an initial over a picture to come.
        paintRoundPicture(painter, circle, url);
    } else {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, qRound(radius * 0.75)));
        font.setWeight(QFont::Black);
        painter.setFont(font);
        painter.setPen(theme::onFill);
        painter.drawText(circle, Qt::AlignCenter, initialOf(name));
    }
    painter.restore();
}

void AgentAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(0, 0), url, name, radius);
}

} // namespace tamsorel
