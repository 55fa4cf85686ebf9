#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace tamsorel {

class NotificationService;

// Tells the window that the agent clicked a chat alert.
class NotificationClicks : public QObject {
    Q_OBJECT
signals:
    // The alert's conversation, or 0 when it named none; either way the window comes to the front.
    void clicked(qint64 conversationId);
};

// Desktop notifications for the alerts of the home shell, and the background poller's memory.
// Static members only; nothing here raises.
class AppNotifications {
public:
    // The background poller's record of the conversations it has seen.
    static inline const QString kKnownConversationsKey = QStringLiteral("bg_known_conversations_v3");
    // A chat alert leaves the screen and the notification list after this long.
    static constexpr std::chrono::milliseconds kShownFor{4000};

    // Prepares the notification service once; after a failure the next call tries again.
    static QCoro::Task<void> init();
    // Called when the home screen shows and whenever the app returns to the foreground: prepares
    // the service and asks for permission to notify, which the agent may have changed meanwhile.
    static QCoro::Task<void> startKeepAlive();
    // Forgets what the background poller has seen; called at sign-out.
    static QCoro::Task<void> stopKeepAlive();
    // A desktop alert for a new chat or a visitor's first text; nothing while the agent has
    // notifications off, and silent while sounds are off. Clicking it opens `conversationId`.
    static QCoro::Task<void> showChatAlert(QString title, QString body,
                                           std::optional<qint64> conversationId = std::nullopt);

    static NotificationClicks& clicks();
    // The one service handle the alerts and the background poller share.
    static NotificationService& service();
    // Test hook: the service from now on (a fresh start: not yet initialised).
    static void installService(std::unique_ptr<NotificationService> service);
    static bool isReady();
    // Takes every alert still on screen away at once; runs when the program quits.
    static void withdrawAll();
};

} // namespace tamsorel
