#include "ui/NavItem.h"

#include "ui/Theme.h"

#include <QPainter>

namespace tamsorel {
namespace {
constexpr int kBadgeHeight = 16;
constexpr int kBadgePadding = 8;
} // namespace

NavItem::NavItem(const QString& label, QString iconName, QString selectedIconName, QWidget* parent)
    : QAbstractButton(parent)
    , iconName(std::move(iconName))
    , selectedIconName(std::move(selectedIconName)) {
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void NavItem::focusInEvent(QFocusEvent* event) {
    ring.focusIn(event);
    QAbstractButton::focusInEvent(event);
}

void NavItem::setSelected(bool value) {
    if (selected == value)
        return;
    selected = value;
    update();
}

void NavItem::setBadge(const QString& label) {
    if (badgeText == label)
        return;
    badgeText = label;
    setAccessibleDescription(label);
    update();
}

void NavItem::paintBadge(QPainter& painter, QPointF anchor, bool anchorIsRight) const {
    if (badgeText.isEmpty())
        return;
    const QFont badgeFont = theme::font(10, QFont::Bold);
    const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(badgeText);
    const qreal badgeWidth = std::max<qreal>(kBadgeHeight, textWidth + kBadgePadding);
    const qreal left = anchorIsRight ? anchor.x() - badgeWidth : anchor.x();
    const QRectF badge(left, anchor.y(), badgeWidth, kBadgeHeight);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::accent);
    painter.drawRoundedRect(badge, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    painter.setFont(badgeFont);
    painter.setPen(theme::onFill);
    painter.drawText(badge, Qt::AlignCenter, badgeText);
    painter.restore();
}

} // namespace tamsorel
