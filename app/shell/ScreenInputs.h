#pragma once

#include "chat/ChatPaneInputs.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// What the home shell hands to the screens inside it on every redraw. The shell owns the data;
// the screens call back into it.
namespace tamsorel {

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

struct MorePageInputs {
    std::function<void()> onLogout;
    std::function<void()> onChanged;
    std::optional<QJsonObject> user;
    std::function<void(std::optional<QJsonObject>)> onUserChanged;
};

} // namespace tamsorel
