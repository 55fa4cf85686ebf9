#include "alerts/AppNotifications.h"

#include "alerts/BackgroundInbox.h"
#include "alerts/NotificationService.h"
#include "alerts/SettingsStore.h"
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

namespace tamsorel {
namespace {

// Clicks on alerts older than this many are no longer led to their conversation.
constexpr int kRememberedAlerts = 64;

struct NotificationState {
    std::unique_ptr<NotificationService> service;
    bool ready = false;
    int nextId = 0;
    QHash<int, qint64> conversationOfAlert;
};

NotificationState& state() {
    static NotificationState current;
    return current;
}

void attach(NotificationService& service) {
    service.onClicked = [](int key) {
        emit AppNotifications::clicks().clicked(state().conversationOfAlert.value(key, 0));
    };
}

} // namespace

NotificationClicks& AppNotifications::clicks() {
    static NotificationClicks instance;
    return instance;
}

NotificationService& AppNotifications::service() {
    NotificationState& current = state();
    if (!current.service) {
        current.service = makePlatformNotificationService();
        attach(*current.service);
    }
    return *current.service;
}

void AppNotifications::installService(std::unique_ptr<NotificationService> service) {
    NotificationState& current = state();
    current.service = std::move(service);
    current.ready = false;
    if (current.service)
        attach(*current.service);
}

bool AppNotifications::isReady() {
    return state().ready;
}

QCoro::Task<void> AppNotifications::init() {
    if (state().ready)
        co_return;
    try {
        const bool ready = co_await service().initialise(false);
        state().ready = ready;
    } catch (...) {
        state().ready = false;
    }
}

QCoro::Task<void> AppNotifications::startKeepAlive() {
    co_await init();
    try {
        co_await service().requestPermission();
    } catch (...) {
        // Refused or unanswered: nothing is shown, and the next return to the front asks again.
    }
}

QCoro::Task<void> AppNotifications::stopKeepAlive() {
    try {
        co_await BackgroundInbox::clearKnown();
    } catch (...) {
        // Sign-out goes on whatever the preferences say.
    }
}

QCoro::Task<void> AppNotifications::showChatAlert(QString title, QString body,
                                                  std::optional<qint64> conversationId) {
    if (!SettingsStore::instance().pushEnabled())
        co_return;
    if (!state().ready)
        co_await init();
    if (!state().ready)
        co_return;
    NotificationState& current = state();
    const int id = ++current.nextId;
    current.conversationOfAlert.remove(id - kRememberedAlerts);
    if (conversationId)
        current.conversationOfAlert.insert(id, *conversationId);
    try {
        const bool shown = co_await service().show(id, title, body, SettingsStore::instance().beepEnabled());
        if (!shown) {
            // The service went away; prepare it again for the next alert.
            state().ready = false;
            co_return;
        }
    } catch (...) {
        co_return;
    }
    // The caller does not wait for the alert to go.
    QTimer::singleShot(Timing::scaled(kShownFor), QCoreApplication::instance(), [id] {
        try {
            service().cancel(id);
        } catch (...) {
        }
    });
}

} // namespace tamsorel
