#pragma once

#include "alerts/NotificationService.h"

#include <QHash>
#include <QObject>

namespace tamsorel {

// The freedesktop notification service (`org.freedesktop.Notifications`) on the session bus.
class DBusNotificationService final : public QObject, public NotificationService {
    Q_OBJECT
public:
    DBusNotificationService();

    QCoro::Task<bool> initialise(bool askPermission) override;
    QCoro::Task<void> requestPermission() override;
    QCoro::Task<bool> show(int key, QString title, QString body, bool sound) override;
    void cancel(int key) override;

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    QString iconPath();

    bool listening = false;
    QString icon;
    QHash<int, uint> serverIdOfKey;
    QHash<uint, int> keyOfServerId;
};

} // namespace tamsorel
