#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tamsorel {

// What the home shell hands to the inbox on every redraw. The shell owns the data and the
// polling; the inbox owns only its selection.
struct InboxInputs {
    // As the service sent them.
    QJsonArray conversations;
    // A reload that began with an empty list runs.
    bool loading = false;
    // The status filter.
    QString filter;
    // The conversation shown beside the list; absent in the narrow layout.
    std::optional<qint64> selectedId;
};

// What the inbox asks of the home shell.
struct InboxCallbacks {
    // The agent picked a status chip (also the current one).
    std::function<void(QString filter)> onFilter;
    // Reload the list; completes when the shell's reload is done (at once when one is already
    // running).
    std::function<QCoro::Task<void>()> onRefresh;
    // Open this conversation.
    std::function<void(QJsonObject record)> onOpen;
    // Apply a confirmed bulk action ("close" or "delete") to the home shell's list.
    std::function<void(QString action, QList<qint64> ids)> onBulkApplied;
    // A printable key typed while the list has the focus; true when it was taken (the composer
    // of the open conversation takes it).
    std::function<bool(QString text)> onTyped;
};

} // namespace tamsorel
