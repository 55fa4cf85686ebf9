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
    void withdrawNow(const QList<int>& keys) override;

    // The body as sent to a server that reads it as markup (`markup`) or as plain text.
    static QString bodyFor(const QString& text, bool markup);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    QString iconPath();

    bool listening = false;
    // The server renders the body as markup.
    bool bodyMarkup = false;
    QString icon;
    QHash<int, uint> serverIdOfKey;
    QHash<uint, int> keyOfServerId;
};

} // namespace tamsorel
