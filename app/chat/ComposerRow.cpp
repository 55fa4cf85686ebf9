#include "chat/ComposerRow.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace tamsorel {
namespace {

constexpr int kSendSize = 44;
constexpr int kFieldHeight = 44;

QToolButton* greyButton(const QString& icon, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(icon, theme::textSecondary, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ComposerRow::ComposerRow(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("composerRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 10, 12, 10);
    row->setSpacing(4);

    attach = greyButton(QStringLiteral("attach_file"), QStringLiteral("Attach file"), this);
    emoji = greyButton(QStringLiteral("sentiment_satisfied_alt"), QStringLiteral("Emoji"), this);
    row->addWidget(attach);
    row->addWidget(emoji);

    text = new QLineEdit(this);
    text->setObjectName(QStringLiteral("composerField"));
    text->setPlaceholderText(QStringLiteral("Message…  Paste image or / shortcuts"));
    text->setAccessibleName(QStringLiteral("Message"));
    text->setMinimumHeight(kFieldHeight);
    text->setStyleSheet(QStringLiteral("#composerField { background: %1; border: 1.5px solid transparent;"
                                       " border-radius: %2px; padding: 0 18px; font-size: 14px; }"
                                       "#composerField:focus { border-color: %3; }")
                            .arg(theme::hex(theme::surface))
                            .arg(kFieldHeight / 2)
                            .arg(theme::hex(theme::accent)));
    row->addWidget(text, 1);
    row->addSpacing(8);

    send = new QToolButton(this);
    send->setObjectName(QStringLiteral("sendButton"));
    send->setIcon(icons::icon(QStringLiteral("arrow_upward"), Qt::white, 22));
    send->setIconSize(QSize(22, 22));
    send->setFixedSize(kSendSize, kSendSize);
    send->setToolTip(QStringLiteral("Send"));
    send->setAccessibleName(QStringLiteral("Send"));
    send->setCursor(Qt::PointingHandCursor);
    send->setStyleSheet(QStringLiteral("#sendButton { background: %1; border: none; border-radius: %2px; }"
                                       "#sendButton:hover { background: %3; }")
                            .arg(theme::hex(theme::accent))
                            .arg(kSendSize / 2)
                            .arg(theme::hex(theme::accent.darker(110))));
    row->addWidget(send);
}

} // namespace tamsorel
