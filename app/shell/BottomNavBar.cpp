/*
 * Draws the bottom navigation and reports which of its two entries was clicked. A click only calls
 * onSelect with 0 or 1; the highlight changes when the owner answers with setState. The bar paints
 * its background and top line, and each entry paints its own pill, icon, label and badge.
 */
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

} // namespace

NavEntry::NavEntry(const QString& label, QString iconName, QString selectedIconName, QWidget* parent)
    : NavItem(label, std::move(iconName), std::move(selectedIconName), parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize NavEntry::sizeHint() const {
    // One pixel less than the bar, whose top row belongs to the divider line.
    return {96, BottomNavBar::kHeight - 1};
}

void NavEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill((width() - kPillWidth) / 2.0, kPillTop, kPillWidth, kPillHeight);
    // Keyboard focus on an unselected entry shows the same pill in a much fainter tint; when
    // selected, the selection tint wins.
    if (isSelected() || showsFocusRing()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withAlpha(theme::accent, isSelected() ? theme::navIndicatorOpacity : 0.06));
        painter.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    }
    icons::paint(painter, pill, currentIconName(), isSelected() ? theme::accent : theme::textSecondary,
                 kIconSize);

    const QFont labelFont = theme::font(theme::navLabelPixelSize, isSelected() ? QFont::Bold : QFont::Medium);
    painter.setFont(labelFont);
    painter.setPen(isSelected() ? theme::accent : theme::textSecondary);
    // The label starts at 8 + 30 + 4 = 42, leaving 21 of the entry's 63 pixels for the text.
    const int labelTop = kPillTop + kPillHeight + kLabelGap;
    painter.drawText(QRect(0, labelTop, width(), QFontMetrics(labelFont).height()), Qt::AlignHCenter, text());

    paintBadge(painter, QPointF(pill.center().x() + 4, pill.top() - 2), false);
}

BottomNavBar::BottomNavBar(std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent)
    , onSelect(std::move(onSelect)) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    // The top margin of 1 keeps the entries off the line that paintEvent draws there.
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);
    inbox = new NavEntry(QStringLiteral("Inbox"), QStringLiteral("chat_bubble_outline"),
                         QStringLiteral("chat_bubble"), this);
    more = new NavEntry(QStringLiteral("More"), QStringLiteral("more_horiz"), QStringLiteral("more_horiz"),
                        this);
    layout->addWidget(inbox, 1);
    layout->addWidget(more, 1);
    // The member has to be named through this, since the parameter of the same name was moved
    // from. The callback must not be empty: calling an empty std::function throws.
    connect(inbox, &QAbstractButton::clicked, this, [this] { this->onSelect(0); });
    connect(more, &QAbstractButton::clicked, this, [this] { this->onSelect(1); });
}

// Any tab other than 0 or 1 leaves both entries unselected.
void BottomNavBar::setState(int tab, const QString& inboxBadge) {
    inbox->setSelected(tab == 0);
    more->setSelected(tab == 1);
    inbox->setBadge(inboxBadge);
}

void BottomNavBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::pageBackground);
    painter.fillRect(QRect(0, 0, width(), 1), theme::divider);
}

} // namespace tamsorel
