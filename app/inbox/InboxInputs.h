#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tamsorel {

// What the home shell hands to the inbox on every redraw. The shell owns the data; the inbox
// calls back into it.
struct InboxInputs {
    QJsonArray conversations;
    bool loading = false;
    QString filter;
    // The conversation shown beside the list; absent in the narrow layout.
    std::optional<qint64> selectedId;
    std::function<void(QString filter)> onFilter;
    // Completes when the shell's reload is done (at once when one is already running).
    std::function<QCoro::Task<void>()> onRefresh;
    std::function<void(QJsonObject record)> onOpen;
    std::function<void(QString action, QList<qint64> ids)> onBulkApplied;
};

} // namespace tamsorel
