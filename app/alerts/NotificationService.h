#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace tamsorel {

// The platform's desktop notification service: the freedesktop service over D-Bus on Linux,
// the system's user notifications on macOS. Notifications are named by our own keys; the
// service's own ids stay inside.
class NotificationService {
public:
    virtual ~NotificationService() = default;

    // Prepares the service, asking for permission to alert when `askPermission`; false when it
    // cannot be used now (a later call tries again). Never raises.
    virtual QCoro::Task<bool> initialise(bool askPermission) = 0;
    // Asks for permission to show alerts with sound and badge; the answer is not needed.
    virtual QCoro::Task<void> requestPermission() = 0;
    // Shows one notification, silent unless `sound`; false when it could not be shown.
    virtual QCoro::Task<bool> show(int key, QString title, QString body, bool sound) = 0;
    // Takes it off the screen and out of the notification list. Failures stay inside.
    virtual void cancel(int key) = 0;
    // The same for each of `keys`, done by the time it returns: the program is about to end.
    virtual void withdrawNow(const QList<int>& keys) {
        for (const int key : keys)
            cancel(key);
    }

    // Called with the key of a notification the agent clicked.
    std::function<void(int key)> onClicked;
};

// The service of the platform the program runs on.
std::unique_ptr<NotificationService> makePlatformNotificationService();

} // namespace tamsorel
