/*
 * Sets up the conversation list and turns what the shell hands over into rows. The constructor
 * stacks header, chips, search bar, notice and view, and wires the view's signals and two timers.
 * Later data comes in through `setInputs`, passes through `showList`, which applies the search and
 * may hold the order on screen, and ends in the model; `updateBody` then picks rows, loading or
 * empty. The model is filled before the selection is pruned, because the selection may hold only
 * rows on show.
 */
#include "inbox/InboxList.h"

#include "inbox/FilterPill.h"
#include "inbox/InboxFormat.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"
#include "platform/Async.h"
#include "platform/Timing.h"
#include "ui/ImageLoader.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

// About 60 repaints a second (1000 / 16 = 62.5).
constexpr std::chrono::milliseconds kFadeFrame{16};

// Repaints the conversation rows on screen for which `needsIt` says so.
template <typename Predicate>
void updateVisibleRows(InboxView& view, const InboxModel& model, Predicate&& needsIt) {
    // `bottom()` is inclusive: in a viewport 600 high it is 599, so a row whose top is 599 is
    // still visited and one at 600 ends the walk.
    const QRect visible = view.viewport()->rect();
    for (QModelIndex index = view.indexAt(QPoint(1, 1)); index.isValid();
         index = model.index(index.row() + 1, 0)) {
        if (view.visualRect(index).top() > visible.bottom())
            break;
        // The kind is tested first, so the predicate is not asked about section headers.
        if (model.rowAt(index.row()).kind == InboxModel::Kind::Conversation &&
            needsIt(model.display(index.row())))
            view.update(index);
    }
}

} // namespace

InboxList::InboxList(QWidget* parent)
    : QWidget(parent)
    , clockTicker(this) {
    setAutoFillBackground(true);
    theme::follow(this, [this] {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, theme::pageBackground);
        setPalette(colours);
    });

    // The layout has to exist before the build functions run: each appends its row to `layout()`,
    // and their order is the order on screen.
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
    // A hidden widget takes no room in the layout, so the rows move down only while the notice
    // shows.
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
    // Calls `showList` without `keepOrder`, which lets in the rows and the order held back so far.
    // When nothing waits, the model is left alone.
    connect(listView, &InboxView::orderReleased, this, [this] {
        if (orderWaiting)
            showList();
    });
    // `callbacks` is read at each key, so callbacks set later count too; without one the key is
    // reported as not taken.
    listView->onTyped = [this](const QString& text) { return callbacks.onTyped && callbacks.onTyped(text); };

    // A flag that arrives repaints the visible rows that show it, nothing else.
    connect(&ImageLoader::instance(), &ImageLoader::settled, this, [this](const QString& url) {
        updateVisibleRows(*listView, *model,
                          [&](const InboxModel::Display& shown) { return shown.flagUrl == url; });
    });

    fadeTicker.setInterval(kFadeFrame);
    // The repaint is asked for on the last tick too, so the rows are drawn once more when the
    // fades have ended.
    connect(&fadeTicker, &QTimer::timeout, this, [this] {
        listView->viewport()->update();
        if (!state.pruneFades())
            fadeTicker.stop();
    });
    clockTicker.setObjectName(QStringLiteral("clockTicker"));
    clockTicker.setInterval(Timing::scaled(kClockTick));
    lastClockTick = QDateTime::currentDateTime();
    connect(&clockTicker, &QTimer::timeout, this, [this] {
        const QDateTime now = QDateTime::currentDateTime();
        // The time moves on even when no rows are shown, so the next comparison spans one tick
        // only.
        const QDateTime before = std::exchange(lastClockTick, now);
        if (listView->body() != InboxView::Body::Rows)
            return;
        // A row's time reads the same for a whole day: only the rows whose label moved on
        // since the last tick are painted again, not the whole list every minute.
        updateVisibleRows(*listView, *model, [&](const InboxModel::Display& shown) {
            return shown.time && inbox::whenLabel(*shown.time, before) != inbox::whenLabel(*shown.time, now);
        });
    });
    clockTicker.start();

    updateBody();
    redraw();
}

InboxList::~InboxList() = default;

void InboxList::setCallbacks(InboxCallbacks value) {
    callbacks = std::move(value);
}

void InboxList::setInputs(InboxInputs inputs) {
    conversations = std::move(inputs.conversations);
    loading = inputs.loading;
    const std::optional<qint64> selectedId = inputs.selectedId;
    // The marks on the chips change here and not on the click: a click only tells the shell, which
    // hands the new filter back.
    if (filter != inputs.filter) {
        filter = std::move(inputs.filter);
        for (const auto& [key, pill] : std::as_const(pills))
            pill->setSelected(key == filter);
    }
    // `highlighted` has to be asked before `currentId` changes, or it would answer for the new
    // state. Going from 7 to 9 calls `fade(7, true)`, then `fade(9, ...)` with the earlier answer
    // for 9.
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

// `matches` is counted before the order is held, so the count beside the search field tells the
// search's result even while new rows wait.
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
    // Another filter means another list, so the old order is held only while the filter stays the
    // same.
    if (keepOrder && filter == handedFilter && listView->holdsOrder())
        shown = inbox::inShownOrder(shown, inbox::idsOf(handed), &orderWaiting);
    // The order as shown is kept, not the one that came in, so the next poll is compared with what
    // is on screen.
    handed = shown;
    handedFilter = filter;
    listView->keepingPlace([this, &shown] { model->setConversations(shown, filter); });
    searchCount->setText(searchCountText());
}

void InboxList::setUnreachable(bool value) {
    if (unreachable == value)
        return;
    unreachable = value;
    unreachableNotice->setVisible(unreachable);
    // The body of an empty list depends on this flag.
    updateBody();
}

// Looks at the shell's whole list, not at the matches: a search that finds nothing stays on Rows.
// With an empty list, loading wins over unreachable.
void InboxList::updateBody() {
    if (!conversations.isEmpty())
        listView->setBody(InboxView::Body::Rows);
    else if (loading)
        listView->setBody(InboxView::Body::Loading);
    else
        // An empty list that could not be loaded is not a list without conversations.
        listView->setBody(unreachable ? InboxView::Body::Rows : InboxView::Body::Empty);
}

} // namespace tamsorel
