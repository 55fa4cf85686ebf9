#include "inbox/FilterPill.h"

#include "platform/Timing.h"
#include "ui/Theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace tamsorel {
namespace {

constexpr int kHeight = 32;
constexpr int kPaddingH = 16;

QFont pillFont() {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

FilterPill::FilterPill(const QString& label, QWidget* parent)
    : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    change.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        level = value.toReal();
        update();
    });
}

void FilterPill::setSelected(bool value) {
    if (selected == value)
        return;
    selected = value;
    change.stop();
    change.setDuration(static_cast<int>(Timing::scaled(kChange).count()));
    change.setStartValue(level);
    change.setEndValue(selected ? 1.0 : 0.0);
    if (change.duration() <= 0 || !isVisible()) {
        level = selected ? 1.0 : 0.0;
        update();
        return;
    }
    change.start();
}

QSize FilterPill::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * kPaddingH, kHeight};
}

void FilterPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(theme::quietFill, theme::accent, level));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (showsFocusRing()) {
        painter.setPen(QPen(theme::withAlpha(selected ? theme::textPrimary : theme::accent, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), box.height() / 2, box.height() / 2);
    }
    painter.setPen(mix(theme::textPrimary, theme::onFill, level));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void FilterPill::focusInEvent(QFocusEvent* event) {
    ring.focusIn(event);
    QAbstractButton::focusInEvent(event);
}

void FilterPill::keyPressEvent(QKeyEvent* event) {
    // Enter picks the chip too, as Space does for every button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace tamsorel
