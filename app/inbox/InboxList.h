#pragma once

#include "inbox/InboxDelegate.h"
#include "inbox/InboxInputs.h"
#include "inbox/InboxSearch.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tamsorel {

class FilterPill;
class InboxModel;
class InboxView;

// The agent's list of conversations: header, status chips, the conversations grouped into
// sections, and the multi-selection with its bulk close and delete. The home shell owns the
// list, the filter and the polling and hands them in with `setInputs`; the list owns only its
// selection.
class InboxList : public QWidget {
    Q_OBJECT
public:
    // Ids per bulk request.
    static constexpr int kBulkChunk = 40;
    static constexpr std::chrono::milliseconds kBulkSnack{2000};
    // Time labels are read again this often, so that "9:05 AM" becomes "Mon" in time.
    static constexpr std::chrono::seconds kClockTick{60};
    static inline const QString kUnreachableText = QStringLiteral("Can't reach the service. Retrying…");

    explicit InboxList(QWidget* parent = nullptr);
    ~InboxList() override;

    void setCallbacks(InboxCallbacks callbacks);
    // The home shell's state at each redraw.
    void setInputs(InboxInputs inputs);
    // The home shell's polls keep failing: a slim notice above the list says so, and an empty
    // list does not claim that there are no conversations.
    void setUnreachable(bool unreachable);
    bool isUnreachable() const { return unreachable; }

    // The selection, in the order the ids were selected; only ids of rows on show.
    const QList<qint64>& selection() const { return state.selection(); }
    bool selecting() const { return state.selecting(); }
    void toggle(qint64 id);
    // True when the section has ids and every one of them is selected.
    bool sectionAllSelected(const QJsonArray& records) const;
    bool sectionAllSelected(const QList<qint64>& ids) const;
    void toggleSelectAllInSection(const QJsonArray& records);
    void toggleSelectAllInSection(const QList<qint64>& ids);
    void clearSelection();
    // Asks for confirmation, applies the action locally, sends it in chunks and refreshes.
    QCoro::Task<void> bulk(QString action);
    // The same for the one conversation `id`, whatever the selection.
    QCoro::Task<void> actOn(QString action, qint64 id);
    // The menu of a row: Open, Close and Delete; shown at `globalPos`.
    QMenu* showRowMenu(const QModelIndex& index, const QPoint& globalPos);

    // The search field above the list: opening it focuses it; closing it clears it and gives
    // the focus back to the list.
    void openSearch();
    void closeSearch();
    bool isSearchOpen() const;
    QString searchText() const;
    // "3 matches", "1 match", "No matches"; empty without a query.
    QString searchCountText() const;
    // Opens the conversation `delta` rows below (above when negative) the current one in the
    // order shown, skipping section headers and without wrapping. From no current row it is
    // the first one. False when there is none to go to.
    bool step(int delta);

    // What the list was last handed; for tests.
    const InboxCallbacks& currentCallbacks() const { return callbacks; }
    const QJsonArray& shownConversations() const { return conversations; }
    const QString& shownFilter() const { return filter; }
    std::optional<qint64> currentId() const { return state.currentId; }

    // For tests and the home shell's layout.
    InboxModel* rowModel() const { return model; }
    InboxView* view() const { return listView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader();
    void buildFilterRow();
    // Applies a change of the selection: header, second row and the rows' marks.
    void redraw();
    void select(qint64 id);
    void fade(qint64 id, bool wasHighlighted);
    void onTapped(const QModelIndex& index);
    void onHeld(const QModelIndex& index);
    // `ids` from the selection (which ends when done) or from a row's menu.
    QCoro::Task<void> act(QString action, QList<qint64> ids, bool fromSelection);
    void updateBody();
    // Keeps the selection to the rows on show; returns whether it changed.
    bool pruneSelection();
    QCoro::Task<void> pullToRefresh();
    void buildSearchBar();
    // Hands the model the list as the search leaves it; with `keepOrder`, in the order on
    // screen while the view holds it.
    void showList(bool keepOrder = false);

    InboxCallbacks callbacks;
    InboxViewState state;
    QJsonArray conversations;
    bool loading = false;
    bool unreachable = false;
    QString filter;
    inbox::SearchQuery query;
    inbox::SearchIndex searchIndex;
    int matches = 0;
    // What the model was last handed, and for which filter; a new order or new rows wait.
    QJsonArray handed;
    QString handedFilter;
    bool orderWaiting = false;

    InboxModel* model = nullptr;
    InboxDelegate* delegate = nullptr;
    InboxView* listView = nullptr;

    QToolButton* cancelButton = nullptr;
    QLabel* title = nullptr;
    QToolButton* refreshButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QStackedWidget* secondRow = nullptr;
    QLabel* unreachableNotice = nullptr;
    QWidget* searchBar = nullptr;
    QLineEdit* searchField = nullptr;
    QLabel* searchCount = nullptr;
    QList<std::pair<QString, FilterPill*>> pills;

    QTimer fadeTicker;
    QTimer clockTicker;
    QDateTime lastClockTick;
};

} // namespace tamsorel
