#include "ui/TextField.h"

#include "ui/Theme.h"

#include <QPainter>

namespace tamsorel {

TextField::TextField(QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    setProperty("field", true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void TextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    const qreal width = focused ? theme::fieldFocusBorder : theme::fieldBorder;
    painter.setPen(QPen(focused ? theme::accent : theme::divider, width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), theme::fieldRadius,
                            theme::fieldRadius);
}

} // namespace tamsorel
