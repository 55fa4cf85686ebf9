#pragma once

#include "alerts/NotificationService.h"

#include <QStringList>

namespace tamsorel::test {

// A notification service that shows nothing and writes down each notification as
// "key|title|body|sound" or "key|title|body|silent".
class RecordingNotificationService final : public NotificationService {
public:
    QCoro::Task<bool> initialise(bool askPermission) override {
        askedPermission = askedPermission || askPermission;
        co_return available;
    }
    QCoro::Task<void> requestPermission() override { co_return; }
    QCoro::Task<bool> show(int key, QString title, QString body, bool sound) override {
        shown << QStringLiteral("%1|%2|%3|%4").arg(key).arg(title, body, sound ? "sound" : "silent");
        co_return true;
    }
    void cancel(int key) override { cancelled << key; }

    bool available = true;
    bool askedPermission = false;
    QStringList shown;
    QList<int> cancelled;
};

} // namespace tamsorel::test
