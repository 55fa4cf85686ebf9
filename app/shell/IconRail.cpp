/*
 * Builds and paints the narrow navigation column of the wide layout and the square buttons in it.
 * Clicks leave through the callbacks in `inputs`; the handlers here do not move the highlight
 * themselves. The shown tab and the count come back through `setState`, and the agent's picture
 * and name through `setAgent`, so the owner holds the real state and the rail only mirrors it.
 * Both setters rely on child widgets that the constructor creates.
 */
#include "shell/IconRail.h"

#include "shell/HomeState.h"
#include "ui/AgentAvatar.h"
#include "ui/Brand.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr int kItem = 44;
constexpr qreal kItemRadius = 12;
constexpr int kIconSize = 22;
constexpr int kLogo = 40;
constexpr qreal kLogoRadius = 12;
constexpr qreal kAgentRadius = 16;

// Draws at 80 x 80 real pixels for a 40 x 40 logo. The pixel ratio is set before the painter
// starts, so all coordinates below stay in logical units. The transparent fill is needed because a
// new pixmap holds undefined pixels, which would show in the corners that the clip leaves out.
QPixmap roundedLogo() {
    const qreal ratio = 2.0;
    QPixmap result(QSize(kLogo, kLogo) * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kLogo, kLogo), kLogoRadius, kLogoRadius);
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(0, 0, kLogo, kLogo), brand::appIcon(), QRectF(brand::appIcon().rect()));
    return result;
}

} // namespace

RailButton::RailButton(const QString& label, QString iconName, QString selectedIconName, QWidget* parent)
    : NavItem(label, std::move(iconName), std::move(selectedIconName), parent) {
    setFixedSize(sizeHint());
}

QSize RailButton::sizeHint() const {
    return {kItem, kItem};
}

// Layers are painted from back to front: selection fill, focus ring, icon, badge. The badge comes
// last so that nothing covers it.
void RailButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, kItem, kItem);
    if (isSelected()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withAlpha(theme::accent, theme::railSelectedOpacity));
        painter.drawRoundedRect(square, kItemRadius, kItemRadius);
    }
    if (showsFocusRing()) {
        // A pen 1 wide is centred on its path, so the ring is moved in by half a unit: it runs
        // from 0.5 to 43.5 and its stroke fills exactly 0 to 44 without being cut off at the edge.
        painter.setPen(QPen(theme::withAlpha(theme::onFill, 0.5), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), kItemRadius, kItemRadius);
    }
    const QColor iconColor =
        isSelected() ? theme::accent : theme::withAlpha(theme::onFill, theme::railIdleIconOpacity);
    icons::paint(painter, square, currentIconName(), iconColor, kIconSize);

    paintBadge(painter, QPointF(kItem, 0), true);
}

IconRail::IconRail(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs(std::move(inputs)) {
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    // The right margin of 1 keeps the children off the border line that `paintEvent` draws in the
    // last column.
    layout->setContentsMargins(0, 16, 1, 16);
    layout->setSpacing(10);

    auto* logo = new QLabel(this);
    logo->setPixmap(roundedLogo());
    logo->setFixedSize(kLogo, kLogo);
    logo->setAccessibleName(QStringLiteral("Tamsorel"));
    auto* glow = new QGraphicsDropShadowEffect(logo);
    theme::follow(glow, [glow] { glow->setColor(theme::withAlpha(theme::accent, 0.55)); });
    glow->setBlurRadius(18);
    glow->setOffset(0, 2);
    logo->setGraphicsEffect(glow);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    inbox = new RailButton(QStringLiteral("Inbox"), QStringLiteral("mail_outline"), QStringLiteral("inbox"),
                           this);
    more = new RailButton(QStringLiteral("More"), QStringLiteral("more_horiz"), QStringLiteral("more_horiz"),
                          this);
    auto* refresh =
        new RailButton(QStringLiteral("Refresh"), QStringLiteral("refresh"), QStringLiteral("refresh"), this);
    auto* logout =
        new RailButton(QStringLiteral("Log out"), QStringLiteral("logout"), QStringLiteral("logout"), this);
    refresh->setObjectName(QStringLiteral("railRefresh"));
    logout->setObjectName(QStringLiteral("railLogout"));
    layout->addWidget(inbox, 0, Qt::AlignHCenter);
    layout->addWidget(more, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    agent = new AgentAvatar(this);
    agent->setObjectName(QStringLiteral("railAgentAvatar"));
    // The radius is handed over before `sizeHint` is read for the fixed size. `setAgent` passes
    // the same radius later, so the size need not be set again.
    agent->set({}, {}, kAgentRadius);
    agent->setFixedSize(agent->sizeHint());
    agent->setToolTip(QStringLiteral("Agent"));
    agent->setAccessibleName(QStringLiteral("Agent"));
    layout->addWidget(agent, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(refresh, 0, Qt::AlignHCenter);
    layout->addWidget(logout, 0, Qt::AlignHCenter);

    // The callbacks are called without a check, so the owner must set all three. `this->` picks
    // the member, since the constructor's parameter of the same name has been moved from.
    connect(inbox, &QAbstractButton::clicked, this, [this] { this->inputs.onSelect(0); });
    connect(more, &QAbstractButton::clicked, this, [this] { this->inputs.onSelect(1); });
    connect(refresh, &QAbstractButton::clicked, this, [this] { this->inputs.onRefresh(); });
    connect(logout, &QAbstractButton::clicked, this, [this] { this->inputs.onLogout(); });
}

// `tab` uses the numbers that the click handlers pass to `onSelect`: 0 for Inbox, 1 for More.
// Another number leaves both unlit. An `openCount` of 7 gives the badge "7", 100 gives "99+" and 0
// clears it.
void IconRail::setState(int tab, qint64 openCount) {
    inbox->setSelected(tab == 0);
    more->setSelected(tab == 1);
    inbox->setBadge(home::railBadgeLabel(openCount));
}

void IconRail::setAgent(const QString& avatarUrl, const QString& name) {
    // Handed in on every poll; only a new picture or name repaints.
    if (avatarUrl == agentUrl && name == agentName)
        return;
    // Both members start empty, so a first call with two empty strings returns above and the
    // constructor's "Agent" labels stand.
    agentUrl = avatarUrl;
    agentName = name;
    agent->set(avatarUrl, name, kAgentRadius);
    // The fallback serves the tooltip and the accessible name only; the avatar was given the name
    // as it came, even when empty.
    const QString label = name.isEmpty() ? QStringLiteral("Agent") : name;
    agent->setToolTip(label);
    agent->setAccessibleName(label);
}

void IconRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::railBackground);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), theme::railBorder);
}

} // namespace tamsorel
