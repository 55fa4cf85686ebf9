/*
 * Builds the widgets of a settings screen: an avatar button with a badge, and rows that end in a
 * switch, a list of choices or a busy indicator. Each constructor creates the child widgets, and
 * the owner then drives them through setters such as setBusy and setSubtitle. Texts and
 * decorations let the mouse through, so a press on them reaches the row or button underneath. The
 * busy flags change only what is drawn; running the work and turning away repeated clicks is left
 * to the owner.
 */
#include "settings/SettingsRows.h"

#include "ui/AgentAvatar.h"
#include "ui/Icons.h"
#include "ui/ProgressRing.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr int kBadge = 24;
constexpr int kBadgeIcon = 14;
constexpr int kFrameMs = 16;
// At 8 degrees every 16 ms a full turn takes 45 ticks, about 0.7 seconds.
constexpr int kDegreesPerFrame = 8;
constexpr int kRowIconBox = 36;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(12));
    label->setWordWrap(true);
    // The style sheet comes from a function and not from a finished string, so that the colour is
    // read from the theme each time the function runs.
    theme::followStyleSheet(
        label, [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textSecondary)); });
    // Without this the label would be the widget under the cursor, and the row would not be the
    // direct target of the press.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* rowTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(14, QFont::DemiBold));
    theme::followStyleSheet(label,
                            [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textPrimary)); });
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// The round accent badge on the avatar, ringed in white so that it stands off any picture.
class AvatarButton::Badge : public QWidget {
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(kBadge, kBadge);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        ticker.setInterval(kFrameMs);
        connect(&ticker, &QTimer::timeout, this, [this] {
            // The modulo keeps the angle within 0 to 359: after 352 comes 0, so a long upload
            // cannot make it grow without limit.
            angle = (angle + kDegreesPerFrame) % 360;
            update();
        });
    }

    // The timer runs only while busy, so an idle badge causes no repaints. The angle is kept, and
    // the next run goes on from where the arc stopped.
    void setBusy(bool value) {
        busy = value;
        if (busy)
            ticker.start();
        else
            ticker.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 leaves room for the outer half of the 2 pixel pen: the disc covers 1 to
        // 23 and the ring reaches 0 to 24, exactly the badge.
        const QRectF disc(1, 1, kBadge - 2, kBadge - 2);
        painter.setPen(QPen(theme::raised, 2));
        painter.setBrush(theme::accent);
        painter.drawEllipse(disc);
        if (busy) {
            QPen arc(theme::onFill, 2);
            arc.setCapStyle(Qt::RoundCap);
            painter.setPen(arc);
            painter.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counterclockwise. The negated start
            // makes the arc turn clockwise as the angle grows, and 270 leaves a quarter of the
            // circle open.
            painter.drawArc(disc.adjusted(5, 5, -5, -5), -angle * 16, 270 * 16);
        } else {
            icons::paint(painter, disc, QStringLiteral("photo_camera"), theme::onFill, kBadgeIcon);
        }
    }

private:
    QTimer ticker;
    int angle = 0;
    bool busy = false;
};

AvatarButton::AvatarButton(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("avatarButton"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Change profile picture"));
    setToolTip(QStringLiteral("Change profile picture"));
    // The size has to be fixed before the badge is placed, because its position is taken from
    // width() and height(). With a side of 70 the badge goes to 46, 46 and ends flush with the
    // lower right corner.
    setFixedSize(sizeHint());
    disc = new AgentAvatar(this);
    disc->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sets the radius with an empty picture and name, which stand until setAgent is called.
    disc->set({}, {}, kRadius);
    disc->setGeometry(2, 2, int(2 * kRadius), int(2 * kRadius));
    badge = new Badge(this);
    badge->move(width() - kBadge, height() - kBadge);
}

void AvatarButton::setAgent(const QString& url, const QString& name) {
    disc->set(url, name, kRadius);
}

// The button stays enabled while busy and still emits clicked, so the receiver must check isBusy
// or its own flag.
void AvatarButton::setBusy(bool value) {
    busy = value;
    badge->setBusy(value);
    setCursor(value ? Qt::BusyCursor : Qt::PointingHandCursor);
}

QSize AvatarButton::sizeHint() const {
    // A radius of 32 gives 64 for the disc, and the 6 extra pixels leave room for the focus ring
    // and the overhanging badge.
    const int side = int(2 * kRadius) + 6;
    return {side, side};
}

// Draws only the focus ring; the disc and the badge are child widgets that paint themselves. The
// ring's 2 pixel line runs just outside the disc, which covers 2 to 66.
void AvatarButton::paintEvent(QPaintEvent*) {
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::withAlpha(theme::accent, 0.6), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1, 1, 2 * kRadius + 2, 2 * kRadius + 2));
}

ChoiceRow::ChoiceRow(const QString& title, const QString& subtitle, const QStringList& choices,
                     QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(rowTitle(title, this));
    // An empty subtitle gets no label at all, so the row does not keep a blank line under the
    // title.
    if (!subtitle.isEmpty())
        texts->addWidget(caption(subtitle, this));
    row->addLayout(texts, 1);
    list = new QComboBox(this);
    list->addItems(choices);
    list->setAccessibleName(title);
    list->setFont(theme::font(14));
    list->setCursor(Qt::PointingHandCursor);
    row->addWidget(list, 0, Qt::AlignVCenter);
}

SwitchRow::SwitchRow(const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(rowTitle(title, this));
    // The label is created empty because the text arrives later through setSubtitle, which also
    // hands it to the switch for screen readers.
    subtitleLabel = caption(QString(), this);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    control = new ToggleSwitch(title, this);
    row->addWidget(control, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void SwitchRow::setSubtitle(const QString& text) {
    subtitleLabel->setText(text);
    control->setAccessibleDescription(text);
}

QString SwitchRow::subtitle() const {
    return subtitleLabel->text();
}

// Passes the click on to the switch, so that listeners need to watch only that one control. A
// release outside the row, after dragging away, does nothing, and neither does one while the
// switch is disabled.
void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        control->isEnabled())
        control->click();
    QWidget::mouseReleaseEvent(event);
}

ActionRow::ActionRow(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , iconName(iconName) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    // The icon box is painted and is not part of the layout, so the left margin reserves its
    // place: 16 + 36 + 12 puts the texts at 64, while the box ends at 52.
    row->setContentsMargins(16 + kRowIconBox + 12, 12, 16, 12);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(rowTitle(title, this));
    texts->addWidget(caption(subtitle, this));
    row->addLayout(texts, 1);
    trailingIcon = new QLabel(this);
    // The accent colour is baked into the pixmap, so the icon is made inside the callback, the
    // only place that sets it.
    theme::follow(trailingIcon, [this] {
        trailingIcon->setPixmap(icons::icon(QStringLiteral("play_arrow"), theme::accent, 26).pixmap(26, 26));
    });
    trailingIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(trailingIcon, 0, Qt::AlignVCenter);
    spinner = new ProgressRing(this, 22, 2.5);
    spinner->setFixedSize(26, 26);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner->hide();
    row->addWidget(spinner, 0, Qt::AlignVCenter);
}

void ActionRow::setBusy(bool value) {
    busy = value;
    // Icon and spinner have the same 26 pixel size and exactly one of them is visible, so the
    // texts do not shift when the state changes.
    trailingIcon->setVisible(!busy);
    spinner->setVisible(busy);
    setCursor(busy ? Qt::BusyCursor : Qt::PointingHandCursor);
}

QSize ActionRow::sizeHint() const {
    return layout()->sizeHint();
}

void ActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A press is shown even while busy, the weaker hover tint only when idle.
    if (isDown() || (underMouse() && !busy))
        painter.fillRect(rect(), theme::withAlpha(theme::textPrimary, isDown() ? 0.06 : 0.03));
    if (hasFocus()) {
        painter.setPen(QPen(theme::withAlpha(theme::accent, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
    const QRectF iconBox(16, (height() - kRowIconBox) / 2.0, kRowIconBox, kRowIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withAlpha(theme::accent, 0.12));
    painter.drawRoundedRect(iconBox, 10, 10);
    icons::paint(painter, iconBox, iconName, theme::accent, 20);
}

} // namespace tamsorel
