/*
 * Asks the desktop portal over D-Bus whether dark colours are preferred, then follows its changes.
 * The constructor subscribes to name ownership changes before it sends the first read, so a portal
 * that starts in between is noticed. A successful reply, to `ReadOne` or else `Read`, makes
 * listenTo subscribe to the change signal of whoever replied, and both replies and signals hand
 * their value to take. The calls are asynchronous, so construction does not wait for the portal.
 */
#include "platform/PortalAppearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tamsorel {
namespace {

constexpr uint kPreferDark = 1;

// The portal wraps the value in a variant; the older `Read` wraps that in another one.
QVariant unwrap(QVariant value) {
    // A `ReadOne` value takes one turn and a `Read` value, a variant in a variant, takes two; the
    // bound of three ends the loop on deeper nesting.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    // A QDBusArgument is a value still in its marshalled form. Only one that stands at a variant
    // is opened; any other is returned as it is.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = qvariant_cast<QDBusArgument>(value);
        if (argument.currentType() == QDBusArgument::VariantType)
            value = qdbus_cast<QDBusVariant>(argument).variant();
    }
    return value;
}

} // namespace

#ifndef Q_OS_MACOS
std::unique_ptr<SystemAppearance> makePlatformSystemAppearance() {
    return std::make_unique<PortalAppearance>();
}
#endif

PortalAppearance::PortalAppearance(QDBusConnection connection)
    : bus(std::move(connection)) {
    if (!bus.isConnected())
        return;
    // A portal that starts (again) later is read then.
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                SLOT(onOwnerChanged(QString, QString, QString)));
    read(QStringLiteral("ReadOne"));
}

void PortalAppearance::read(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface), method);
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // Both the watcher's parent and the connection's context are this object, so a reply that
    // comes after its destruction calls nothing.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage answer = done->reply();
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            // The service of a reply is the sender's unique name, not the well-known one that was
            // called.
            listenTo(answer.service());
            if (!heardChange)
                take(answer.arguments().constFirst());
            return;
        }
        // Portals before version 2 know only `Read`.
        if (method == QLatin1String("ReadOne") &&
            answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            read(QStringLiteral("Read"));
    });
}

// Moves the subscription to `owner`. The early return for an unchanged owner keeps repeated reads
// from connecting the slot twice, which would deliver each change twice.
void PortalAppearance::listenTo(const QString& owner) {
    if (owner.isEmpty() || owner == listened)
        return;
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    const QString name = QStringLiteral("SettingChanged");
    const char* slot = SLOT(onSettingChanged(QString, QString, QDBusVariant));
    if (!listened.isEmpty())
        bus.disconnect(listened, path, interface, name, this, slot);
    // Only the portal that answered, by its own address on the bus, is heard.
    if (bus.connect(owner, path, interface, name, this, slot))
        listened = owner;
}

void PortalAppearance::onOwnerChanged(const QString& name, const QString&, const QString& owner) {
    // An empty new owner means the name was given up: there is nobody to ask, and the last value
    // stands.
    if (name == QLatin1String(kService) && !owner.isEmpty() && owner != listened)
        read(QStringLiteral("ReadOne"));
}

void PortalAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal is shared by the portal's other settings, so those are filtered out here.
    if (group != QLatin1String(kNamespace) || key != QLatin1String(kKey))
        return;
    heardChange = true;
    take(value.variant());
}

void PortalAppearance::take(const QVariant& value) {
    const QVariant scheme = unwrap(value);
    bool isNumber = false;
    const uint number = scheme.toUInt(&isNumber);
    // Anything else than a number is no preference: light.
    setPrefersDark(isNumber && number == kPreferDark);
}

} // namespace tamsorel
