#include "chat/composer/ComposerRow.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace tamsorel {
namespace {

const QColor kFieldFill{0xF1, 0xF2, 0xF4};
const QColor kIdleIcon{0x9C, 0xA3, 0xAF};
constexpr int kIconSize = 24;

QToolButton* iconButton(const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(40, 40);
    return button;
}

} // namespace

ComposerField::ComposerField(QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    setPlaceholderText(QString::fromUtf8(ComposerRow::kHint));
    setAccessibleName(QStringLiteral("Message"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFixedHeight(kHeight);
    setFont(theme::bodyFont());
    setTextMargins(12, 0, 12, 0);
    setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; selection-background-color: %1; }")
            .arg(theme::hex(theme::accent)));
}

bool ComposerField::event(QEvent* event) {
    // Before QLineEdit sees them: Tab would otherwise move the focus, and Ctrl+V paste.
    if (event->type() == QEvent::KeyPress && keyHandler && keyHandler(static_cast<QKeyEvent*>(event)))
        return true;
    return QLineEdit::event(event);
}

void ComposerField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        const qreal border = focused ? theme::fieldFocusBorder : 0;
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setBrush(kFieldFill);
        painter.setPen(focused ? QPen(theme::accent, border) : Qt::NoPen);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    QLineEdit::paintEvent(event);
}

void ComposerField::mousePressEvent(QMouseEvent* event) {
    emit pressed();
    QLineEdit::mousePressEvent(event);
}

void ComposerField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        // The standard entry is the one bound to the paste key.
        if (action->shortcut() == QKeySequence(QKeySequence::Paste) ||
            action->objectName() == QLatin1String("edit-paste")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &ComposerField::pasteRequested);
            action->setEnabled(true);
        }
    }
    menu->popup(event->globalPos());
}

SendButton::SendButton(QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Send"));
    setAccessibleName(QStringLiteral("Send"));
}

void SendButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme::accent;
    if (!isEnabled())
        fill = theme::withAlpha(theme::accent, 0.45);
    else if (isDown())
        fill = theme::accent.darker(112);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (hasFocus()) {
        painter.setPen(QPen(theme::accent.darker(130), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    icons::paint(painter, QRectF(rect()), QStringLiteral("arrow_upward"), Qt::white, 22);
}

ComposerRow::ComposerRow(QWidget* parent)
    : QWidget(parent)
    , attach(iconButton(QStringLiteral("Attach file"), this))
    , emoji(iconButton(QStringLiteral("Emoji"), this))
    , input(new ComposerField(this))
    , send(new SendButton(this)) {
    attach->setIcon(icons::icon(QStringLiteral("attach_file"), kIdleIcon, kIconSize));
    setEmojiOpen(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 12, 10);
    layout->setSpacing(2);
    layout->addWidget(attach);
    layout->addWidget(emoji);
    layout->addSpacing(4);
    layout->addWidget(input, 1);
    layout->addSpacing(8);
    layout->addWidget(send);

    // The field first: the agent types, sends, and only then reaches for the extras.
    setTabOrder(input, send);
    setTabOrder(send, attach);
    setTabOrder(attach, emoji);

    connect(attach, &QToolButton::clicked, this, &ComposerRow::attachRequested);
    connect(emoji, &QToolButton::clicked, this, &ComposerRow::emojiToggleRequested);
    connect(send, &QAbstractButton::clicked, this, &ComposerRow::sendRequested);
    connect(input, &QLineEdit::returnPressed, this, &ComposerRow::sendRequested);
}

void ComposerRow::setEmojiOpen(bool open) {
    emoji->setIcon(open ? icons::icon(QStringLiteral("keyboard"), theme::accent, kIconSize)
                        : icons::icon(QStringLiteral("sentiment_satisfied_alt"), kIdleIcon, kIconSize));
}

void ComposerRow::setSending(bool sending) {
    send->setEnabled(!sending);
}

} // namespace tamsorel
