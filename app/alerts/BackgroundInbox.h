#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace tamsorel {

// A poller that checks the open conversations without the window and raises a heads-up
// notification for a new chat or a visitor's new message. It is meant for hosts with a
// background-task scheduler or a foreground-service runner; the desktop program schedules it
// nowhere, and only `clearKnown` runs (at sign-out). Its memory is separate from the alert
// engine's. Nothing here raises.
class BackgroundInbox {
public:
    static inline const QString kNotificationIdKey = QStringLiteral("bg_notification_id");
    static constexpr qint64 kFirstNotificationIdBase = 2000;
    static constexpr std::chrono::milliseconds kRequestLimit{20'000};
    // A larger answer is not read: the poller only needs the open conversations.
    static constexpr qint64 kMaxAnswerBytes = 16LL * 1024 * 1024;

    // Loads the open conversations, remembers them, and unless this is the first poll since
    // sign-in, notifies (when `notify`) about the first new chat or new visitor message.
    static QCoro::Task<void> pollAndNotify(bool notify);
    // A notification that stays until the agent dismisses it.
    static QCoro::Task<void> showHeadsUp(QString title, QString body, bool sound);
    static QCoro::Task<void> clearKnown();
};

// The callbacks of a foreground-service runner.
class TamsorelTaskHandler {
public:
    // Records the open conversations without notifying.
    QCoro::Task<void> onStart();
    // One poll with notifications; an event that arrives while one runs is ignored. Each event
    // that ran sends {"tick": time in ms since the epoch} to the runner's main side.
    QCoro::Task<void> onRepeatEvent(QDateTime time);

    std::function<void(QJsonObject)> sendToMain;
    bool isBusy() const { return busy; }

private:
    bool busy = false;
};

// Entry point for a background-task scheduler: the task it runs; it reports success.
std::function<QCoro::Task<bool>()> tamsorelBackgroundCallback();
// Entry point for a foreground-service runner: the handler it installs.
std::unique_ptr<TamsorelTaskHandler> tamsorelForegroundCallback();

} // namespace tamsorel
