#include "alerts/AppNotifications.h"

#include "alerts/BackgroundInbox.h"
#include "alerts/NotificationService.h"
#include "alerts/SettingsStore.h"
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTimer>

namespace tamsorel {
namespace {

// Clicks on alerts older than this many are no longer led to their conversation.
constexpr int kRememberedAlerts = 64;

struct NotificationState {
    std::unique_ptr<NotificationService> service;
    bool ready = false;
    int nextId = 0;
    // Every alert this run showed, to its conversation (0 for none). A key that is not here is
    // not ours to answer for: a notification of an earlier run, whose keys began at 1 as well.
    QHash<int, qint64> conversationOfAlert;
    // Alerts still on screen: withdrawn when the program ends.
    QSet<int> shown;
    bool quitHooked = false;
};

NotificationState& state() {
    static NotificationState current;
    return current;
}

void attach(NotificationService& service) {
    service.onClicked = [](int key) {
        const auto conversation = state().conversationOfAlert.constFind(key);
        if (conversation != state().conversationOfAlert.cend())
            emit AppNotifications::clicks().clicked(*conversation);
    };
    NotificationState& current = state();
    if (!current.quitHooked) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Left on screen, an alert outlives the run whose clicks it was meant for.
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { AppNotifications::withdrawAll(); });
            current.quitHooked = true;
        }
    }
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
    current.shown.clear();
    if (current.service)
        attach(*current.service);
}

bool AppNotifications::isReady() {
    return state().ready;
}

void AppNotifications::withdrawAll() {
    NotificationState& current = state();
    if (!current.service || current.shown.isEmpty())
        return;
    const QList<int> keys = current.shown.values();
    current.shown.clear();
    try {
        current.service->withdrawNow(keys);
    } catch (...) {
    }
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
    current.conversationOfAlert.insert(id, conversationId.value_or(0));
    current.shown.insert(id);
    try {
        const bool shown = co_await service().show(id, title, body, SettingsStore::instance().beepEnabled());
        if (!shown) {
            // The service went away; prepare it again for the next alert.
            state().ready = false;
            state().shown.remove(id);
            co_return;
        }
    } catch (...) {
        state().shown.remove(id);
        co_return;
    }
    // The caller does not wait for the alert to go.
    QTimer::singleShot(Timing::scaled(kShownFor), QCoreApplication::instance(), [id] {
        state().shown.remove(id);
        try {
            service().cancel(id);
        } catch (...) {
        }
    });
}

} // namespace tamsorel
