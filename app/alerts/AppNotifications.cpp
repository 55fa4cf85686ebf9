#include "alerts/AppNotifications.h"

#include "platform/Platform.h"

namespace tamsorel {

QCoro::Task<void> AppNotifications::startKeepAlive() {
    co_return;
}

QCoro::Task<void> AppNotifications::stopKeepAlive() {
    try {
        Platform::preferences().remove(kKnownConversationsKey);
    } catch (...) {
        // Sign-out goes on whatever the preferences say.
    }
    co_return;
}

QCoro::Task<void> AppNotifications::showChatAlert(QString title, QString body) {
    Q_UNUSED(title);
    Q_UNUSED(body);
    co_return;
}

} // namespace tamsorel
