/*
 * Builds the title row, the row of chips and the search bar, and runs the search. Each build
 * function makes its widgets, connects them and appends its row to the constructor's layout.
 * Refresh and the chips only call the shell, whose answer comes back through `setInputs`; Close
 * and Delete start a bulk action on the selection. A change of the search text is handled here: it
 * makes a new query, hands the model the matches and prunes the selection to them.
 */
#include "inbox/FilterPill.h"
#include "inbox/InboxFormat.h"
#include "inbox/InboxList.h"
#include "inbox/InboxView.h"
#include "platform/Async.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

// Fixed, so that the list below does not move when the row changes between the chips and the hint.
constexpr int kSecondRowHeight = 48;

// The button shows no text, so `label` serves as both its tooltip and its accessible name. The
// icon is set inside `theme::follow` because its colour is part of the image.
QToolButton* iconButton(const QString& icon, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    theme::follow(button, [button, icon] { button->setIcon(icons::icon(icon, theme::textPrimary, 22)); });
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(36, 36);
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// `color` must outlive the button: the style keeps its address, not its value. A temporary passed
// here would leave a dangling pointer.
QPushButton* textButton(const QString& label, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(label);
    // `color` is one of the palette's own: the button reads it again after a change of appearance.
    theme::followStyleSheet(button, [tint = &color] {
        // `HexArgb` keeps the alpha of the hover fill; the plain `name()` drops it and would give
        // a solid block in the text's own colour.
        return QStringLiteral("QPushButton { color: %1; font-size: 14px; font-weight: 600; border: none;"
                              " padding: 6px 8px; border-radius: 8px; }"
                              "QPushButton:hover, QPushButton:focus { background: %2; outline: none; }")
            .arg(theme::hex(*tint), theme::withAlpha(*tint, 0.10).name(QColor::HexArgb));
    });
    return button;
}

} // namespace

void InboxList::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 12, 6);
    row->setSpacing(6);

    cancelButton = iconButton(QStringLiteral("close"), QStringLiteral("Cancel"), header);
    connect(cancelButton, &QToolButton::clicked, this, &InboxList::clearSelection);
    row->addWidget(cancelButton);

    title = new QLabel(header);
    title->setObjectName(QStringLiteral("InboxTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    theme::followStyleSheet(title,
                            [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textPrimary)); });
    title->setMinimumWidth(0);
    // The stretch gives the title the spare width and keeps the buttons after it at the right
    // edge.
    row->addWidget(title, 1);

    refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), header);
    // A click handler cannot await the reload, so it runs detached. The callback is looked up at
    // the click, as it may be set after the header is built.
    connect(refreshButton, &QToolButton::clicked, this, [this] {
        if (callbacks.onRefresh)
            startDetached(callbacks.onRefresh());
    });
    row->addWidget(refreshButton);

    closeButton = textButton(QStringLiteral("Close"), theme::accentText, header);
    // No question is asked here: `bulk` asks for confirmation before it changes anything.
    connect(closeButton, &QPushButton::clicked, this,
            [this] { startDetached(bulk(QStringLiteral("close"))); });
    row->addWidget(closeButton);
    deleteButton = textButton(QStringLiteral("Delete"), theme::dangerText, header);
    connect(deleteButton, &QPushButton::clicked, this,
            [this] { startDetached(bulk(QStringLiteral("delete"))); });
    row->addWidget(deleteButton);

    // The cast relies on the constructor having set a QVBoxLayout; without a layout the call would
    // go through a null pointer.
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

void InboxList::buildFilterRow() {
    // The chips are page 0 and the hint page 1, by the order in which they are added; the stack
    // starts on the first.
    secondRow = new QStackedWidget(this);
    secondRow->setFixedHeight(kSecondRowHeight);

    // The chips scroll sideways when the column is narrower than they are.
    auto* scroller = new QScrollArea(secondRow);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip fill a wide column; in a narrow one it keeps its minimum width and scrolls.
    scroller->setWidgetResizable(true);
    auto* strip = new QWidget(scroller);
    strip->setAutoFillBackground(false);
    auto* chips = new QHBoxLayout(strip);
    chips->setContentsMargins(16, 6, 16, 10);
    chips->setSpacing(8);
    const QList<std::pair<QString, QString>> filters{
        {QStringLiteral("Open"), QString::fromLatin1(inbox::kFilterOpen)},
        {QStringLiteral("Closed"), QString::fromLatin1(inbox::kFilterClosed)},
        {QStringLiteral("All"), QString::fromLatin1(inbox::kFilterAll)}};
    for (const auto& [label, key] : filters) {
        auto* pill = new FilterPill(label, strip);
        // `key` is copied into the handler because `filters` ends with this function.
        connect(pill, &FilterPill::clicked, this, [this, key = key] {
            if (callbacks.onFilter)
                callbacks.onFilter(key);
        });
        chips->addWidget(pill);
        // The key is stored with its chip so that `setInputs` can find the one to mark.
        pills.append({key, pill});
    }
    // Takes the spare width, so the chips stay together on the left.
    chips->addStretch();
    scroller->setWidget(strip);
    scroller->viewport()->setAutoFillBackground(false);
    secondRow->addWidget(scroller);

    auto* hint = new QLabel(QStringLiteral("Tap chats to select · long-press also works"), secondRow);
    hint->setObjectName(QStringLiteral("SelectionHint"));
    hint->setContentsMargins(20, 0, 16, 8);
    theme::followStyleSheet(hint, [] {
        return QStringLiteral("color: %1; font-size: 12px;").arg(theme::hex(theme::textSecondary));
    });
    secondRow->addWidget(hint);

    static_cast<QVBoxLayout*>(layout())->addWidget(secondRow);
}

void InboxList::buildSearchBar() {
    searchBar = new QWidget(this);
    searchBar->setObjectName(QStringLiteral("InboxSearch"));
    auto* row = new QHBoxLayout(searchBar);
    row->setContentsMargins(16, 0, 12, 8);
    row->setSpacing(8);
    searchField = new QLineEdit(searchBar);
    searchField->setObjectName(QStringLiteral("InboxSearchField"));
    searchField->setPlaceholderText(QStringLiteral("Search name, site, place or message"));
    searchField->setAccessibleName(QStringLiteral("Search conversations"));
    searchField->setClearButtonEnabled(false);
    // The focused border is a pixel thicker and the padding a pixel smaller, so the text stays
    // put: 1 + 6 = 2 + 5 vertically and 1 + 10 = 2 + 9 horizontally.
    theme::followStyleSheet(searchField, [] {
        return QStringLiteral("#InboxSearchField { background: %1; border: 1px solid %2; border-radius: 10px;"
                              " padding: 6px 10px; font-size: 13px; color: %3; }"
                              "#InboxSearchField:focus { border: 2px solid %4; padding: 5px 9px; }")
            .arg(theme::hex(theme::surface), theme::hex(theme::divider), theme::hex(theme::textPrimary),
                 theme::hex(theme::accent));
    });
    // `eventFilter` gets the field's keys before the field does; Escape, Down and Return depend on
    // this.
    searchField->installEventFilter(this);
    row->addWidget(searchField, 1);
    searchCount = new QLabel(searchBar);
    searchCount->setObjectName(QStringLiteral("InboxSearchCount"));
    theme::followStyleSheet(searchCount, [] {
        return QStringLiteral("color: %1; font-size: 12px;").arg(theme::hex(theme::textSecondary));
    });
    row->addWidget(searchCount);
    auto* closeSearchButton = iconButton(QStringLiteral("close"), QStringLiteral("Close search"), searchBar);
    closeSearchButton->setObjectName(QStringLiteral("InboxSearchClose"));
    // Tab reaches the button, but a click leaves the focus where it was, usually in the field.
    closeSearchButton->setFocusPolicy(Qt::TabFocus);
    theme::followStyleSheet(closeSearchButton, [] {
        return QStringLiteral("#InboxSearchClose:focus { border: 2px solid %1; border-radius: 8px; }")
            .arg(theme::hex(theme::accent));
    });
    connect(closeSearchButton, &QToolButton::clicked, this, &InboxList::closeSearch);
    row->addWidget(closeSearchButton);
    // Clearing the field comes through here too, so closing a search brings the full list back the
    // same way. `showList` runs without `keepOrder`: matches appear at once, even with the pointer
    // on the rows.
    connect(searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        query = inbox::SearchQuery(text);
        showList();
        if (pruneSelection())
            redraw();
    });
    searchBar->hide();
    static_cast<QVBoxLayout*>(layout())->addWidget(searchBar);
}

QString InboxList::searchCountText() const {
    // Has to come first: without a query `matches` is 0 as well and would read "No matches".
    if (query.isEmpty())
        return {};
    if (matches == 0)
        return QStringLiteral("No matches");
    return QString::number(matches) + (matches == 1 ? QStringLiteral(" match") : QStringLiteral(" matches"));
}

void InboxList::openSearch() {
    // The texts are worked out now, so that the first keystroke costs no more than the next.
    searchIndex.prepare(conversations);
    searchBar->show();
    searchField->setFocus(Qt::ShortcutFocusReason);
    // When the search is already open, typing replaces the old text.
    searchField->selectAll();
}

void InboxList::closeSearch() {
    // Read before the bar is hidden, since hiding a focused widget takes the focus from it. If the
    // focus was elsewhere, it stays there.
    const bool hadFocus = searchBar->isAncestorOf(QApplication::focusWidget());
    searchField->clear();
    searchBar->hide();
    if (hadFocus)
        listView->setFocus(Qt::OtherFocusReason);
}

bool InboxList::isSearchOpen() const {
    // `isVisible` would also be false while the list itself is not shown; `isHidden` tells only of
    // the bar's own state.
    return !searchBar->isHidden();
}

QString InboxList::searchText() const {
    return searchField->text();
}

} // namespace tamsorel
