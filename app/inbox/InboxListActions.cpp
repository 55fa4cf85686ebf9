#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "inbox/InboxFormat.h"
#include "inbox/InboxList.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"
#include "platform/Async.h"
#include "ui/ConfirmDialog.h"
#include "ui/Snack.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace tamsorel {
namespace {

QString chats(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" chat") : QStringLiteral(" chats"));
}

} // namespace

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
