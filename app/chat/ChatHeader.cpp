#include "chat/ChatHeader.h"

#include "ui/FlagAvatar.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr qreal kAvatarRadius = 18;
constexpr int kHeight = 64;
constexpr auto kDangerProperty = "destructive";

QToolButton* iconButton(const QString& icon, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    theme::follow(button, [button, icon] { button->setIcon(icons::icon(icon, theme::textPrimary)); });
    button->setIconSize(QSize(22, 22));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    // Reached by Tab; a click leaves the focus where it was, so no ring stays behind.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Menus draw every item in one colour; this one draws the items marked as destructive in red.
class DangerMenuStyle final : public QProxyStyle {
public:
    static DangerMenuStyle& instance() {
        static auto* style = new DangerMenuStyle;
        return *style;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const auto* menu = qobject_cast<const QMenu*>(widget);
        if (element == CE_MenuItem && item && menu && isDanger(*menu, item->text)) {
            QStyleOptionMenuItem red(*item);
            for (auto role :
                 {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
                red.palette.setColor(role, theme::dangerText);
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    DangerMenuStyle()
        : QProxyStyle(QStringLiteral("Fusion")) {}

    static bool isDanger(const QMenu& menu, const QString& text) {
        for (const QAction* action : menu.actions()) {
            if (action->text() == text)
                return action->property(kDangerProperty).toBool();
        }
        return false;
    }
};

} // namespace

ElidedLabel::ElidedLabel(const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , color(&color) {
    setFont(font);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == content)
        return;
    content = text;
    setAccessibleName(text);
    // A tool tip that looks like markup is drawn as markup: the visitor's name is escaped into
    // a rich text that shows it as it was typed.
    setToolTip(Qt::mightBeRichText(text) ? QStringLiteral("<span>%1</span>").arg(text.toHtmlEscaped())
                                         : text);
    update();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(content), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(*color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(content, Qt::ElideRight, width()));
}

ChatHeader::ChatHeader(bool withBackButton, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("chatHeader"));
    setAttribute(Qt::WA_StyledBackground);
    theme::followStyleSheet(this, [] {
        return QStringLiteral("#chatHeader { background: %1; border-bottom: 1px solid %2; }")
            .arg(theme::hex(theme::pageBackground), theme::hex(theme::divider));
    });
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(withBackButton ? 4 : 12, 0, 8, 1);
    row->setSpacing(10);

    if (withBackButton) {
        back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), this);
        connect(back, &QToolButton::clicked, this, [this] {
            if (this->callbacks.onBack)
                this->callbacks.onBack();
        });
        row->addWidget(back);
    }

    avatar = new FlagAvatar(this);
    avatar->set(QString(), QString(), theme::textSecondary, kAvatarRadius);
    avatar->setFixedSize(avatar->sizeHint());
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    name = new ElidedLabel(theme::font(17, QFont::Black), theme::textPrimary, this);
    name->setObjectName(QStringLiteral("visitorName"));
    info = new ElidedLabel(theme::font(12), theme::textSecondary, this);
    info->setObjectName(QStringLiteral("visitorInfo"));
    texts->addStretch();
    texts->addWidget(name);
    texts->addWidget(info);
    texts->addStretch();
    row->addLayout(texts, 1);

    details = iconButton(QStringLiteral("info_outline"), QStringLiteral("Visitor details"), this);
    connect(details, &QToolButton::clicked, this, [this] {
        if (this->callbacks.onDetails)
            this->callbacks.onDetails();
    });
    row->addWidget(details);

    menu = iconButton(QStringLiteral("more_vert"), QStringLiteral("Chat actions"), this);
    connect(menu, &QToolButton::clicked, this, [this] {
        QMenu* actions = buildMenu();
        actions->setAttribute(Qt::WA_DeleteOnClose);
        actions->popup(
            menu->mapToGlobal(QPoint(menu->width() - actions->sizeHint().width(), menu->height())));
    });
    row->addWidget(menu);
}

void ChatHeader::setShown(const Shown& shown) {
    if (shownOnce && shown == current)
        return;
    if (!shownOnce || shown.name != current.name || shown.flagUrl != current.flagUrl ||
        shown.color != current.color)
        avatar->set(shown.name, shown.flagUrl, shown.color, kAvatarRadius);
    name->setText(shown.name);
    info->setText(shown.infoLine);
    current = shown;
    shownOnce = true;
}

QMenu* ChatHeader::buildMenu() {
    auto* actions = new QMenu(this);
    actions->setObjectName(QStringLiteral("chatActions"));
    actions->setStyle(&DangerMenuStyle::instance());
    actions->setFont(theme::font(14));
    const auto add = [this, actions](const QString& icon, const QString& title, ChatAction value,
                                     const QColor& color) {
        QAction* item = actions->addAction(icons::icon(icon, color, 20), title);
        item->setData(chatActionName(value));
        connect(item, &QAction::triggered, this, [this, value] {
            if (callbacks.onMenuChoice)
                callbacks.onMenuChoice(value);
        });
        return item;
    };
    add(QStringLiteral("info_outline"), QStringLiteral("Visitor details"), ChatAction::Details,
        theme::textPrimary);
    if (current.status == QLatin1String("open"))
        add(QStringLiteral("check_circle_outline"), QStringLiteral("Close chat"), ChatAction::Close,
            theme::textPrimary);
    else
        add(QStringLiteral("replay"), QStringLiteral("Reopen chat"), ChatAction::Reopen, theme::textPrimary);
    QAction* remove = add(QStringLiteral("delete_outline"), QStringLiteral("Delete chat"), ChatAction::Delete,
                          theme::danger);
    remove->setProperty(kDangerProperty, true);
    add(QStringLiteral("block"), QStringLiteral("Ban IP"), ChatAction::Ban, theme::textPrimary);
    return actions;
}

QString ChatHeader::nameText() const {
    return name->text();
}

QString ChatHeader::infoText() const {
    return info->text();
}

} // namespace tamsorel
