#include "platform/DesktopSystemEvents.h"

#include <QDBusConnection>
#include <QNetworkInformation>

namespace tamsorel {

std::unique_ptr<SystemEvents> makePlatformSystemEvents() {
    return std::make_unique<DesktopSystemEvents>();
}

void DesktopSystemEvents::listen() {
    if (listening)
        return;
    listening = true;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* network = QNetworkInformation::instance();
        const auto follow = [this](QNetworkInformation::Reachability reachability) {
            setOffline(reachability == QNetworkInformation::Reachability::Disconnected);
        };
        follow(network->reachability());
        connect(network, &QNetworkInformation::reachabilityChanged, this, follow);
    }
    watchWake();
}

void DesktopSystemEvents::onPrepareForSleep(bool sleeping) {
    if (!sleeping)
        reportWake();
}

#ifndef Q_OS_MACOS
void DesktopSystemEvents::watchWake() {
    // Where there is no system bus or no logind, a wake is noticed by the next poll instead.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
}
#endif

} // namespace tamsorel
