/*
 * Moves the keyboard between the search field and the rows, steps through conversations and ends a
 * selection on Escape. `eventFilter` takes keys from the search field before it acts on them,
 * while `keyPressEvent` gets those the focused child left unhandled. `step` makes a row current
 * and asks the shell to open it.
 */
#include "inbox/InboxList.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace tamsorel {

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
            // Row 0 may be a section header, so the first conversation is looked for. Without
            // matches only the focus moves.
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
    // With rows header, A, B, header, C, a step of 1 from B (2) lands on 3 and slides on to C (4).
    // A step of -1 from A reaches -1 and returns false, with the current row unchanged.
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

void InboxList::keyPressEvent(QKeyEvent* event) {
    // Escape reaches here from whatever in the list has the focus (a header button, say, after
    // a dialog gave it back).
    if (event->key() == Qt::Key_Escape && selecting()) {
        // Without a selection, Escape goes on to the parent.
        clearSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tamsorel
