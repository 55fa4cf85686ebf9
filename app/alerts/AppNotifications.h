#pragma once

#include <QCoroTask>
#include <QString>

namespace tamsorel {

// Desktop notifications and the background poller's memory, as the shell sees them.
//
// For now no notification is shown and no background poller runs; what sign-out must forget
// is already forgotten here, so that a later poller starts clean.
class AppNotifications {
public:
    // The background poller's record of the conversations it has seen.
    static inline const QString kKnownConversationsKey = QStringLiteral("bg_known_conversations_v3");

    // Keeps the background poll running while the agent is signed in; failures stay inside.
    static QCoro::Task<void> startKeepAlive();
    // Stops it and forgets what it has seen; called at sign-out. Never raises.
    static QCoro::Task<void> stopKeepAlive();
    // A desktop alert for a new chat or a visitor's first text. Never raises.
    static QCoro::Task<void> showChatAlert(QString title, QString body);
};

} // namespace tamsorel
