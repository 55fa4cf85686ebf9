#include "inbox/InboxList.h"

#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "inbox/FilterPill.h"
#include "inbox/InboxFormat.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"
#include "platform/Async.h"
#include "platform/Timing.h"
#include "ui/ConfirmDialog.h"
#include "ui/Icons.h"
#include "ui/ImageLoader.h"
#include "ui/Snack.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr std::chrono::milliseconds kFadeFrame{16};
constexpr int kSecondRowHeight = 48;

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

QPushButton* textButton(const QString& label, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(label);
    // `color` is one of the palette's own: the button reads it again after a change of appearance.
    theme::followStyleSheet(button, [tint = &color] {
        return QStringLiteral("QPushButton { color: %1; font-size: 14px; font-weight: 600; border: none;"
                              " padding: 6px 8px; border-radius: 8px; }"
                              "QPushButton:hover, QPushButton:focus { background: %2; outline: none; }")
            .arg(theme::hex(*tint), theme::withAlpha(*tint, 0.10).name(QColor::HexArgb));
    });
    return button;
}

QString chats(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" chat") : QStringLiteral(" chats"));
}

} // namespace

InboxList::InboxList(QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    theme::follow(this, [this] {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, theme::pageBackground);
        setPalette(colours);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    buildFilterRow();
    buildSearchBar();

    unreachableNotice = new QLabel(kUnreachableText, this);
    unreachableNotice->setObjectName(QStringLiteral("UnreachableNotice"));
    unreachableNotice->setAlignment(Qt::AlignCenter);
    unreachableNotice->setAccessibleName(kUnreachableText);
    theme::followStyleSheet(unreachableNotice, [] {
        return QStringLiteral("#UnreachableNotice { background: %1; color: %2; border-top: 1px solid %3;"
                              " border-bottom: 1px solid %3; padding: 6px 16px; font-size: 12px;"
                              " font-weight: 600; }")
            .arg(theme::hex(theme::errorFill), theme::hex(theme::errorText), theme::hex(theme::errorBorder));
    });
    unreachableNotice->hide();
    layout->addWidget(unreachableNotice);

    model = new InboxModel(this);
    delegate = new InboxDelegate(state, this);
    listView = new InboxView(this);
    listView->setModel(model);
    listView->setItemDelegate(delegate);
    layout->addWidget(listView, 1);

    connect(listView, &InboxView::tapped, this, &InboxList::onTapped);
    connect(listView, &InboxView::held, this, &InboxList::onHeld);
    connect(listView, &InboxView::escapePressed, this, [this] {
        if (selecting())
            clearSelection();
    });
    connect(listView, &InboxView::pulled, this, [this] { startDetached(pullToRefresh()); });
    connect(listView, &InboxView::menuAsked, this, &InboxList::showRowMenu);
    connect(listView, &InboxView::orderReleased, this, [this] {
        if (orderWaiting)
            showList();
    });
    listView->onTyped = [this](const QString& text) { return callbacks.onTyped && callbacks.onTyped(text); };

    // A flag that arrives repaints the visible rows that show it, nothing else.
    connect(&ImageLoader::instance(), &ImageLoader::settled, this, [this](const QString& url) {
        const QRect visible = listView->viewport()->rect();
        for (QModelIndex index = listView->indexAt(QPoint(1, 1)); index.isValid();
             index = model->index(index.row() + 1, 0)) {
            const QRect rect = listView->visualRect(index);
            if (rect.top() > visible.bottom())
                break;
            if (model->rowAt(index.row()).kind == InboxModel::Kind::Conversation &&
                model->display(index.row()).flagUrl == url)
                listView->update(index);
        }
    });

    fadeTicker.setInterval(kFadeFrame);
    connect(&fadeTicker, &QTimer::timeout, this, [this] {
        listView->viewport()->update();
        if (!state.pruneFades())
            fadeTicker.stop();
    });
    clockTicker.setInterval(Timing::scaled(kClockTick));
    connect(&clockTicker, &QTimer::timeout, this, [this] {
        if (listView->body() == InboxView::Body::Rows)
            listView->viewport()->update();
    });
    clockTicker.start();

    updateBody();
    redraw();
}

InboxList::~InboxList() = default;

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
    row->addWidget(title, 1);

    refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), header);
    connect(refreshButton, &QToolButton::clicked, this, [this] {
        if (callbacks.onRefresh)
            startDetached(callbacks.onRefresh());
    });
    row->addWidget(refreshButton);

    closeButton = textButton(QStringLiteral("Close"), theme::accentText, header);
    connect(closeButton, &QPushButton::clicked, this,
            [this] { startDetached(bulk(QStringLiteral("close"))); });
    row->addWidget(closeButton);
    deleteButton = textButton(QStringLiteral("Delete"), theme::dangerText, header);
    connect(deleteButton, &QPushButton::clicked, this,
            [this] { startDetached(bulk(QStringLiteral("delete"))); });
    row->addWidget(deleteButton);

    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

void InboxList::buildFilterRow() {
    secondRow = new QStackedWidget(this);
    secondRow->setFixedHeight(kSecondRowHeight);

    // The chips scroll sideways when the column is narrower than they are.
    auto* scroller = new QScrollArea(secondRow);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
        connect(pill, &FilterPill::clicked, this, [this, key = key] {
            if (callbacks.onFilter)
                callbacks.onFilter(key);
        });
        chips->addWidget(pill);
        pills.append({key, pill});
    }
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

void InboxList::setCallbacks(Callbacks value) {
    callbacks = std::move(value);
}

void InboxList::setInputs(QJsonArray list, bool isLoading, QString newFilter,
                          std::optional<qint64> selectedId) {
    conversations = std::move(list);
    loading = isLoading;
    if (filter != newFilter) {
        filter = std::move(newFilter);
        for (const auto& [key, pill] : std::as_const(pills))
            pill->setSelected(key == filter);
    }
    if (state.currentId != selectedId) {
        const std::optional<qint64> previous = state.currentId;
        const bool newWasHighlighted = selectedId && state.highlighted(selectedId);
        state.currentId = selectedId;
        if (previous)
            fade(*previous, true);
        if (selectedId)
            fade(*selectedId, newWasHighlighted);
    }
    showList(true);
    if (pruneSelection())
        redraw();
    updateBody();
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
    theme::followStyleSheet(searchField, [] {
        return QStringLiteral("#InboxSearchField { background: %1; border: 1px solid %2; border-radius: 10px;"
                              " padding: 6px 10px; font-size: 13px; color: %3; }"
                              "#InboxSearchField:focus { border: 2px solid %4; padding: 5px 9px; }")
            .arg(theme::hex(theme::surface), theme::hex(theme::divider), theme::hex(theme::textPrimary),
                 theme::hex(theme::accent));
    });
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
    closeSearchButton->setFocusPolicy(Qt::TabFocus);
    theme::followStyleSheet(closeSearchButton, [] {
        return QStringLiteral("#InboxSearchClose:focus { border: 2px solid %1; border-radius: 8px; }")
            .arg(theme::hex(theme::accent));
    });
    connect(closeSearchButton, &QToolButton::clicked, this, &InboxList::closeSearch);
    row->addWidget(closeSearchButton);
    connect(searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        query = inbox::SearchQuery(text);
        showList();
        if (pruneSelection())
            redraw();
    });
    searchBar->hide();
    static_cast<QVBoxLayout*>(layout())->addWidget(searchBar);
}

void InboxList::showList(bool keepOrder) {
    QJsonArray shown = conversations;
    matches = 0;
    if (!query.isEmpty()) {
        shown = searchIndex.filter(conversations, query);
        matches = static_cast<int>(shown.size());
    }
    // New rows and a new order wait while the pointer is on the rows; the contents of the rows
    // on screen change in place.
    orderWaiting = false;
    if (keepOrder && filter == handedFilter && listView->holdsOrder())
        shown = inbox::inShownOrder(shown, inbox::idsOf(handed), &orderWaiting);
    handed = shown;
    handedFilter = filter;
    listView->keepingPlace([this, &shown] { model->setConversations(shown, filter); });
    searchCount->setText(searchCountText());
}

QString InboxList::searchCountText() const {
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
    searchField->selectAll();
}

void InboxList::closeSearch() {
    const bool hadFocus = searchBar->isAncestorOf(QApplication::focusWidget());
    searchField->clear();
    searchBar->hide();
    if (hadFocus)
        listView->setFocus(Qt::OtherFocusReason);
}

bool InboxList::isSearchOpen() const {
    return !searchBar->isHidden();
}

QString InboxList::searchText() const {
    return searchField->text();
}

bool InboxList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            closeSearch();
            return true;
        }
        // Down, or Return, goes on to the matches.
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            listView->setFocus(Qt::TabFocusReason);
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->rowAt(row).kind == InboxModel::Kind::Conversation) {
                    listView->setCurrentIndex(model->index(row, 0));
                    break;
                }
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool InboxList::step(int delta) {
    int from = -1;
    if (state.currentId)
        from = model->rowOfId(*state.currentId);
    if (from < 0 && listView->currentIndex().isValid())
        from = listView->currentIndex().row();
    int row = from < 0 ? 0 : from + delta;
    const int direction = from < 0 ? 1 : (delta < 0 ? -1 : 1);
    while (row >= 0 && row < model->rowCount() && model->rowAt(row).kind != InboxModel::Kind::Conversation)
        row += direction;
    if (row < 0 || row >= model->rowCount())
        return false;
    const QModelIndex index = model->index(row, 0);
    listView->setCurrentIndex(index);
    listView->scrollTo(index);
    if (callbacks.onOpen)
        callbacks.onOpen(model->rowAt(row).entry->record);
    return true;
}

void InboxList::setUnreachable(bool value) {
    if (unreachable == value)
        return;
    unreachable = value;
    unreachableNotice->setVisible(unreachable);
    updateBody();
}

bool InboxList::pruneSelection() {
    if (!selecting())
        return false;
    QSet<qint64> shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        const InboxModel::Row& item = model->rowAt(row);
        if (item.kind == InboxModel::Kind::Header)
            shown.unite(QSet<qint64>(item.ids.cbegin(), item.ids.cend()));
    }
    const QList<qint64> dropped = state.retainOnly(shown);
    for (const qint64 id : dropped)
        fade(id, true);
    return !dropped.isEmpty();
}

void InboxList::updateBody() {
    if (!conversations.isEmpty())
        listView->setBody(InboxView::Body::Rows);
    else if (loading)
        listView->setBody(InboxView::Body::Loading);
    else
        // An empty list that could not be loaded is not a list without conversations.
        listView->setBody(unreachable ? InboxView::Body::Rows : InboxView::Body::Empty);
}

void InboxList::keyPressEvent(QKeyEvent* event) {
    // Escape reaches here from whatever in the list has the focus (a header button, say, after
    // a dialog gave it back).
    if (event->key() == Qt::Key_Escape && selecting()) {
        clearSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InboxList::redraw() {
    const bool selectionMode = selecting();
    cancelButton->setVisible(selectionMode);
    refreshButton->setVisible(!selectionMode);
    closeButton->setVisible(selectionMode);
    deleteButton->setVisible(selectionMode);
    title->setText(selectionMode ? QString::number(state.selection().size()) + QStringLiteral(" selected")
                                 : QStringLiteral("Inbox"));
    secondRow->setCurrentIndex(selectionMode ? 1 : 0);
    listView->viewport()->update();
}

void InboxList::fade(qint64 id, bool wasHighlighted) {
    if (state.highlighted(id) == wasHighlighted)
        return;
    state.startFade(id, wasHighlighted);
    if (!fadeTicker.isActive())
        fadeTicker.start();
}

void InboxList::select(qint64 id) {
    const bool was = state.highlighted(id);
    if (!state.add(id))
        return;
    fade(id, was);
    redraw();
}

void InboxList::toggle(qint64 id) {
    const bool was = state.highlighted(id);
    if (!state.remove(id))
        state.add(id);
    fade(id, was);
    redraw();
}

bool InboxList::sectionAllSelected(const QJsonArray& records) const {
    return sectionAllSelected(inbox::idsOf(records));
}

bool InboxList::sectionAllSelected(const QList<qint64>& ids) const {
    if (ids.isEmpty())
        return false;
    return std::all_of(ids.cbegin(), ids.cend(), [this](qint64 id) { return state.isSelected(id); });
}

void InboxList::toggleSelectAllInSection(const QJsonArray& records) {
    toggleSelectAllInSection(inbox::idsOf(records));
}

void InboxList::toggleSelectAllInSection(const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    const bool deselect = sectionAllSelected(ids);
    for (const qint64 id : ids) {
        const bool was = state.highlighted(id);
        if (deselect ? state.remove(id) : state.add(id))
            fade(id, was);
    }
    redraw();
}

void InboxList::clearSelection() {
    const QList<qint64> previous = state.selection();
    state.clear();
    for (const qint64 id : previous)
        fade(id, true);
    redraw();
}

void InboxList::onTapped(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const InboxModel::Row& row = model->rowAt(index.row());
    if (row.kind == InboxModel::Kind::Header) {
        if (selecting())
            toggleSelectAllInSection(row.ids);
        return;
    }
    if (!row.entry->id)
        return;
    if (selecting())
        toggle(*row.entry->id);
    else if (callbacks.onOpen)
        callbacks.onOpen(row.entry->record);
}

void InboxList::onHeld(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const InboxModel::Row& row = model->rowAt(index.row());
    if (row.kind == InboxModel::Kind::Header) {
        onTapped(index);
        return;
    }
    if (!row.entry->id)
        return;
    // The first long press starts selection mode with this row selected.
    if (selecting())
        toggle(*row.entry->id);
    else
        select(*row.entry->id);
}

QCoro::Task<void> InboxList::pullToRefresh() {
    if (listView->isRefreshing() || !callbacks.onRefresh)
        co_return;
    QPointer<InboxList> self(this);
    const auto onRefresh = callbacks.onRefresh;
    listView->setRefreshing(true);
    try {
        co_await onRefresh();
    } catch (...) {
        // The home shell's reload keeps its own failures; the ring ends either way.
    }
    if (self)
        self->listView->setRefreshing(false);
}

QCoro::Task<void> InboxList::bulk(QString action) {
    return act(std::move(action), state.selection(), true);
}

QCoro::Task<void> InboxList::actOn(QString action, qint64 id) {
    return act(std::move(action), {id}, false);
}

QMenu* InboxList::showRowMenu(const QModelIndex& index, const QPoint& globalPos) {
    if (!index.isValid() || model->rowAt(index.row()).kind != InboxModel::Kind::Conversation)
        return nullptr;
    const InboxModel::Row& row = model->rowAt(index.row());
    if (!row.entry->id)
        return nullptr;
    const qint64 id = *row.entry->id;
    const QJsonObject record = row.entry->record;
    // Taken by value: the row may be gone by the time a choice is made.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Open"), this, [this, record] {
        if (callbacks.onOpen)
            callbacks.onOpen(record);
    });
    QAction* close = menu->addAction(QStringLiteral("Close"), this,
                                     [this, id] { startDetached(actOn(QStringLiteral("close"), id)); });
    close->setEnabled(inbox::statusOf(record) != QLatin1String("closed"));
    menu->addAction(QStringLiteral("Delete"), this,
                    [this, id] { startDetached(actOn(QStringLiteral("delete"), id)); });
    menu->popup(globalPos);
    return menu;
}

QCoro::Task<void> InboxList::act(QString action, QList<qint64> asked, bool fromSelection) {
    if (asked.isEmpty())
        co_return;
    const bool destroys = action == QLatin1String("delete");
    const QString label = destroys ? QStringLiteral("Delete") : QStringLiteral("Close");
    QPointer<InboxList> self(this);
    // Taken now: the action finishes its requests and refresh even if the list goes away.
    const auto onBulkApplied = callbacks.onBulkApplied;
    const auto onRefresh = callbacks.onRefresh;

    ConfirmDialog::Question question;
    question.title = label + u' ' + chats(asked.size()) + u'?';
    question.text = destroys ? QStringLiteral("This permanently deletes the selected conversations.")
                             : QStringLiteral("Selected chats will be marked closed.");
    question.confirmLabel = label;
    question.destructive = destroys;
    const bool confirmed = co_await ConfirmDialog::ask(this, question);
    if (!self)
        co_return;
    if (!confirmed) {
        // Back to the list, where Escape and the keys of the selection work.
        if (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget()))
            listView->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // A poll may have taken rows away while the question was open: only what is still on
    // show is acted on.
    QList<qint64> ids;
    for (const qint64 id : asked) {
        if (fromSelection ? state.isSelected(id) : self->model->rowOfId(id) >= 0)
            ids.append(id);
    }
    if (ids.isEmpty())
        co_return;

    if (onBulkApplied)
        onBulkApplied(action, ids);
    if (self) {
        if (fromSelection)
            self->clearSelection();
        Snack::show(self,
                    (destroys ? QStringLiteral("Deleted ") : QStringLiteral("Closed ")) + chats(ids.size()),
                    kBulkSnack);
    }

    std::exception_ptr failure;
    try {
        const QString path = destroys ? endpoints::bulkDelete() : endpoints::bulkClose();
        // One chunk after the other, in the order of selection; a failure stops the rest.
        for (qsizetype at = 0; at < ids.size(); at += kBulkChunk) {
            QJsonArray chunk;
            for (const qint64 id : ids.mid(at, kBulkChunk))
                chunk.append(id);
            co_await Api::post(path, QJsonObject{{QStringLiteral("ids"), chunk}},
                               PostOptions{.auth = true, .timeout = Api::kBulkLimit});
        }
        if (onRefresh)
            co_await onRefresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    if (onRefresh) {
        try {
            co_await onRefresh();
        } catch (...) {
            // The message below says what matters.
        }
    }
    if (self)
        Snack::show(self, QStringLiteral("Could not confirm on server — refreshed. ") + displayText(failure));
}

} // namespace tamsorel
