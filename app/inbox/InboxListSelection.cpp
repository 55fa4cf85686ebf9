/*
 * Keeps the inbox's selection in step with taps, long presses and the rows shown. Taps and holds
 * lead to changes in `state`; each change reads an id's highlight beforehand, alters `state`, then
 * hands the old value to `fade`, and a final `redraw` brings buttons, title and list into line.
 * Pruning differs: it leaves the redraw to its caller and reports whether ids were dropped.
 */
#include "inbox/InboxFormat.h"
#include "inbox/InboxList.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>

namespace tamsorel {

bool InboxList::pruneSelection() {
    if (!selecting())
        return false;
    QSet<qint64> shown;
    // Header rows alone suffice, since each carries the ids of its whole section. A selected id
    // whose section the filter hides is therefore dropped too.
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

// Call after `state` has changed: the new highlight is compared with the one passed in, and an id
// that looks the same starts no fade.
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
    // `std::all_of` is true for an empty range, so a section without ids would otherwise count as
    // fully selected.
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
    // Decided once, before the loop alters the selection. With ids 4 and 7 and only 4 selected,
    // the first call adds 7; the next finds both selected and removes both.
    const bool deselect = sectionAllSelected(ids);
    for (const qint64 id : ids) {
        const bool was = state.highlighted(id);
        if (deselect ? state.remove(id) : state.add(id))
            fade(id, was);
    }
    redraw();
}

void InboxList::clearSelection() {
    // Copied before clearing, because the loop below still needs the ids to fade them out.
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
    // A conversation without an id can be neither selected nor opened.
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
        // Holding a header acts like tapping it, so it never starts selection mode.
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

} // namespace tamsorel
