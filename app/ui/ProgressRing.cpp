#include "ui/ProgressRing.h"

#include "ui/Theme.h"

#include <QPainter>

namespace tamsorel {
namespace {
constexpr int kFrameMs = 16;
constexpr int kDegreesPerFrame = 6;
} // namespace

ProgressRing::ProgressRing(QWidget* parent, int diameter, qreal stroke)
    : QWidget(parent)
    , color(theme::accent)
    , diameter(diameter)
    , stroke(stroke) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Loading"));
    ticker.setInterval(kFrameMs);
    connect(&ticker, &QTimer::timeout, this, [this] {
        angle = (angle + kDegreesPerFrame) % 360;
        update();
    });
}

void ProgressRing::setColor(const QColor& value) {
    color = value;
    update();
}

void ProgressRing::setStroke(qreal value) {
    stroke = value;
    update();
}

QSize ProgressRing::sizeHint() const {
    return {diameter, diameter};
}

void ProgressRing::paintRing(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke,
                             int angle) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal side = std::min(box.width(), box.height()) - stroke;
    const QRectF ring(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // A 270° arc that turns, as platform spinners do.
    painter.drawArc(ring, -angle * 16, 270 * 16);
    painter.restore();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
    paintRing(painter, box, color, stroke, angle);
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ticker.start();
}

void ProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker.stop();
}

} // namespace tamsorel
