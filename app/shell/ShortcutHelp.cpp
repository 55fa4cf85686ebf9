#include "shell/ShortcutHelp.h"

#include "shell/Shortcuts.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr qreal kScrimAlpha = 0.35;

QLabel* keyChip(const QString& text, QWidget* parent) {
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(QStringLiteral("ShortcutKeys"));
    theme::followStyleSheet(chip, [] {
        return QStringLiteral("#ShortcutKeys { background: %1; color: %2; border: 1px solid %3;"
                              " border-radius: 6px; padding: 2px 8px; font-size: 12px;"
                              " font-weight: 600; }")
            .arg(theme::hex(theme::surface), theme::hex(theme::textPrimary), theme::hex(theme::divider));
    });
    return chip;
}

} // namespace

// The veil darkens in either appearance: the ink of the light page, the scrim of the dark one.
ShortcutHelp::ShortcutHelp(QWidget* parent)
    : ScrimOverlay(
          parent,
          theme::withAlpha(theme::appearance() == theme::Appearance::Dark ? theme::scrim : theme::textPrimary,
                           kScrimAlpha)) {
    setObjectName(QStringLiteral("ShortcutHelp"));
    setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    hide();

    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto* card = new QWidget(this);
    setCard(card);
    card->setObjectName(QStringLiteral("ShortcutCard"));
    card->setFixedWidth(kCardWidth);
    card->setAttribute(Qt::WA_StyledBackground);
    theme::followStyleSheet(card, [] {
        return QStringLiteral("#ShortcutCard { background: %1; border-radius: 14px;"
                              " border: 1px solid %2; }")
            .arg(theme::hex(theme::raised), theme::hex(theme::divider));
    });
    outer->addWidget(card, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Keyboard shortcuts"), card);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    theme::followStyleSheet(title,
                            [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textPrimary)); });
    column->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    int line = 0;
    for (const shortcuts::Entry& entry : shortcuts::table()) {
        auto* label = new QLabel(entry.label, card);
        theme::followStyleSheet(label, [] {
            return QStringLiteral("color: %1; font-size: 13px;").arg(theme::hex(theme::textPrimary));
        });
        const QString keys = shortcuts::keysText(entry);
        grid->addWidget(label, line, 0);
        grid->addWidget(keyChip(keys, card), line, 1, Qt::AlignRight);
        shownRows.append({entry.label, keys});
        ++line;
    }
    auto* fieldTitle = new QLabel(QStringLiteral("In the reply field"), card);
    theme::followStyleSheet(fieldTitle, [] {
        return QStringLiteral("color: %1; font-size: 12px; font-weight: 700;")
            .arg(theme::hex(theme::textSecondary));
    });
    grid->addWidget(fieldTitle, line++, 0, 1, 2);
    for (const shortcuts::FieldKey& key : shortcuts::replyFieldKeys()) {
        auto* label = new QLabel(key.label, card);
        theme::followStyleSheet(label, [] {
            return QStringLiteral("color: %1; font-size: 13px;").arg(theme::hex(theme::textPrimary));
        });
        grid->addWidget(label, line, 0);
        grid->addWidget(keyChip(key.keys, card), line, 1, Qt::AlignRight);
        shownRows.append({key.label, key.keys});
        ++line;
    }
    grid->setColumnStretch(0, 1);
    column->addLayout(grid);

    closeButton = new QPushButton(QStringLiteral("Close"), card);
    closeButton->setAccessibleName(QStringLiteral("Close"));
    closeButton->setCursor(Qt::PointingHandCursor);
    theme::followStyleSheet(closeButton, [] {
        return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                              " padding: 8px 18px; font-weight: 600; }"
                              "QPushButton:focus { outline: none; border: 2px solid %4; }")
            .arg(theme::hex(theme::accent), theme::hex(theme::onFill))
            .arg(theme::buttonRadius)
            .arg(theme::hex(theme::accent.darker(140)));
    });
    connect(closeButton, &QPushButton::clicked, this, &ShortcutHelp::dismiss);
    column->addWidget(closeButton, 0, Qt::AlignRight);
}

void ShortcutHelp::open() {
    if (isVisible())
        return;
    focusBefore = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    raise();
    show();
    closeButton->setFocus(Qt::ShortcutFocusReason);
}

void ShortcutHelp::dismiss() {
    if (!isVisible())
        return;
    hide();
    if (focusBefore)
        focusBefore->setFocus(Qt::OtherFocusReason);
}

bool ShortcutHelp::focusNextPrevChild(bool) {
    closeButton->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace tamsorel
