#pragma once

#include "platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace tamsorel {

// The colour scheme the desktop portal announces (`org.freedesktop.appearance`
// `color-scheme`: 1 prefers dark, 0 and 2 do not): read once at start, then followed through
// the portal's change signal. Without a portal on the bus it says light until one starts.
class PortalAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    static constexpr auto kService = "org.freedesktop.portal.Desktop";
    static constexpr auto kPath = "/org/freedesktop/portal/desktop";
    static constexpr auto kInterface = "org.freedesktop.portal.Settings";
    static constexpr auto kNamespace = "org.freedesktop.appearance";
    static constexpr auto kKey = "color-scheme";

    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus());

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void read(const QString& method);
    void take(const QVariant& value);
    void listenTo(const QString& owner);

    QDBusConnection bus;
    // The portal's unique name on the bus whose changes are taken.
    QString listened;
    // A change heard before the first answer is newer than that answer.
    bool heardChange = false;
};

} // namespace tamsorel
