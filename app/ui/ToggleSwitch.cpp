#include "ui/ToggleSwitch.h"

#include "ui/Theme.h"

#include <QPainter>

namespace tamsorel {
namespace {

constexpr int kWidth = 44;
constexpr int kHeight = 24;
constexpr qreal kKnobInset = 2;
constexpr int kSlideMs = 120;

} // namespace

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setFixedSize(sizeHint());
    slide.setDuration(kSlideMs);
    slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob = value.toReal();
        update();
    });
}

QSize ToggleSwitch::sizeHint() const {
    return {kWidth, kHeight};
}

// Set from the program (a redraw): the knob jumps, nothing slides.
void ToggleSwitch::checkStateSet() {
    slide.stop();
    knob = isChecked() ? 1 : 0;
    update();
}

// Toggled by the agent: the knob slides.
void ToggleSwitch::nextCheckState() {
    const qreal from = knob;
    QAbstractButton::nextCheckState();
    slide.stop();
    slide.setStartValue(from);
    slide.setEndValue(isChecked() ? 1.0 : 0.0);
    slide.start();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, kWidth, kHeight);
    QColor trackColor = theme::mutedMark;
    const qreal t = knob;
    // QColor's components are floats: the mix is worked out in float, not narrowed from double.
    const auto mix = [share = static_cast<float>(t)](float off, float on) {
        return off + (on - off) * share;
    };
    trackColor.setRgbF(mix(theme::mutedMark.redF(), theme::accent.redF()),
                       mix(theme::mutedMark.greenF(), theme::accent.greenF()),
                       mix(theme::mutedMark.blueF(), theme::accent.blueF()));
    if (!isEnabled())
        trackColor.setAlphaF(0.5f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, kHeight / 2.0, kHeight / 2.0);

    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme::withAlpha(theme::accent, 0.45), 2));
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), kHeight / 2.0 - 1, kHeight / 2.0 - 1);
    }

    const qreal diameter = kHeight - 2 * kKnobInset;
    const qreal x = kKnobInset + (kWidth - 2 * kKnobInset - diameter) * t;
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withAlpha(theme::shadow, 0.12));
    painter.drawEllipse(QRectF(x, kKnobInset + 0.8, diameter, diameter));
    painter.setBrush(theme::onFill);
    painter.drawEllipse(QRectF(x, kKnobInset, diameter, diameter));
}

} // namespace tamsorel
