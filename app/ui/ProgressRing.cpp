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

QSize ProgressRing::sizeHint() const {
    return {diameter, diameter};
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(theme::accent, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal side = diameter - stroke;
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // A 270° arc that turns, as platform spinners do.
    painter.drawArc(ring, -angle * 16, 270 * 16);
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
