#include "shell/BottomNavBar.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tamsorel {
namespace {

constexpr int kIconSize = 24;
constexpr int kPillWidth = 56;
constexpr int kPillHeight = 30;
constexpr int kPillTop = 8;
constexpr int kLabelGap = 4;
constexpr int kBadgeHeight = 16;

} // namespace

NavEntry::NavEntry(QString label, QString iconName, QString selectedIconName, QWidget* parent)
    : QAbstractButton(parent)
    , iconName(std::move(iconName))
    , selectedIconName(std::move(selectedIconName)) {
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize NavEntry::sizeHint() const { return {96, BottomNavBar::kHeight - 1}; }

void NavEntry::setSelected(bool value) {
    if (selected == value)
        return;
    selected = value;
    update();
}

void NavEntry::setBadge(const QString& label) {
    if (badgeText == label)
        return;
    badgeText = label;
    setAccessibleDescription(label);
    update();
}

void NavEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill((width() - kPillWidth) / 2.0, kPillTop, kPillWidth, kPillHeight);
    if (selected || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withAlpha(theme::accent, selected ? theme::navIndicatorOpacity : 0.06));
        painter.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    }
    icons::paint(painter, pill, selected ? selectedIconName : iconName,
                 selected ? theme::accent : theme::textSecondary, kIconSize);

    const QFont labelFont = theme::font(theme::navLabelPixelSize, selected ? QFont::Bold : QFont::Medium);
    painter.setFont(labelFont);
    painter.setPen(selected ? theme::accent : theme::textSecondary);
    const int labelTop = kPillTop + kPillHeight + kLabelGap;
    painter.drawText(QRect(0, labelTop, width(), QFontMetrics(labelFont).height()), Qt::AlignHCenter, text());

    if (badgeText.isEmpty())
        return;
    const QFont badgeFont = theme::font(10, QFont::Bold);
    const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(badgeText);
    const qreal badgeWidth = std::max<qreal>(kBadgeHeight, textWidth + 8);
    const QRectF badge(pill.center().x() + 4, pill.top() - 2, badgeWidth, kBadgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::accent);
    painter.drawRoundedRect(badge, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    painter.setFont(badgeFont);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, badgeText);
}

BottomNavBar::BottomNavBar(std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent)
    , onSelect(std::move(onSelect)) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);
    inbox = new NavEntry(QStringLiteral("Inbox"), QStringLiteral("chat_bubble_outline"),
                         QStringLiteral("chat_bubble"), this);
    more = new NavEntry(QStringLiteral("More"), QStringLiteral("more_horiz"), QStringLiteral("more_horiz"), this);
    layout->addWidget(inbox, 1);
    layout->addWidget(more, 1);
    connect(inbox, &QAbstractButton::clicked, this, [this] { this->onSelect(0); });
    connect(more, &QAbstractButton::clicked, this, [this] { this->onSelect(1); });
}

void BottomNavBar::setState(int tab, const QString& inboxBadge) {
    inbox->setSelected(tab == 0);
    more->setSelected(tab == 1);
    inbox->setBadge(inboxBadge);
}

void BottomNavBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width(), 1), theme::divider);
}

} // namespace tamsorel
