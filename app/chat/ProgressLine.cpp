#include "chat/ProgressLine.h"

#include "ui/Theme.h"

#include <QPainter>

namespace tamsorel {
namespace {
constexpr int kSweepMs = 1400;
constexpr qreal kSegment = 0.35;
constexpr qreal kTrackOpacity = 0.18;
} // namespace

ProgressLine::ProgressLine(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(kHeight);
    setAccessibleName(QStringLiteral("Loading"));
    sweep.setStartValue(0.0);
    sweep.setEndValue(1.0);
    sweep.setDuration(kSweepMs);
    sweep.setLoopCount(-1);
    connect(&sweep, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::withAlpha(theme::accent, kTrackOpacity));
    // The segment enters at the left and leaves at the right.
    const qreal at = sweep.currentValue().toDouble() * (1 + kSegment) - kSegment;
    const qreal left = std::max(0.0, at) * width();
    const qreal right = std::min(1.0, at + kSegment) * width();
    painter.fillRect(QRectF(left, 0, right - left, height()), theme::accent);
}

void ProgressLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sweep.start();
}

void ProgressLine::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    sweep.stop();
}

} // namespace tamsorel
