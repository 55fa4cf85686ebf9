#include "platform/DBusLauncherBadge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>
#include <algorithm>

namespace tamsorel {
namespace {

// The last signal must have reached the bus before the program ends; a bus that does not
// answer in this time is not waited for any longer.
constexpr int kFlushLimitMs = 500;

} // namespace

#ifndef Q_OS_MACOS
std::unique_ptr<LauncherBadge> makePlatformLauncherBadge() {
    return std::make_unique<DBusLauncherBadge>();
}
#endif

DBusLauncherBadge::DBusLauncherBadge(QString desktopFileId) {
    if (desktopFileId.isEmpty())
        desktopFileId = QGuiApplication::desktopFileName();
    uri = QStringLiteral("application://") + desktopFileId + QStringLiteral(".desktop");
}

DBusLauncherBadge::~DBusLauncherBadge() {
    if (!everShown)
        return;
    if (sent != 0 && !send(0))
        return;
    // Signals go out in order; the answer to a call after the signal means the signal is out.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
             QDBus::Block, kFlushLimitMs);
}

void DBusLauncherBadge::setCount(qint64 count) {
    count = std::max<qint64>(count, 0);
    if (sent == count)
        return;
    if (send(count)) {
        sent = count;
        everShown = everShown || count > 0;
    }
}

bool DBusLauncherBadge::send(qint64 count) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage update = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("count"), QVariant::fromValue<qint64>(count)},
                                 {QStringLiteral("count-visible"), count > 0}};
    update << uri << properties;
    return bus.send(update);
}

} // namespace tamsorel
