#include "alerts/DBusNotificationService.h"

#include "platform/BrandResources.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QStandardPaths>

namespace tamsorel {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a server reports when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");

// A server that does not answer in this time counts as absent; the next alert asks again. Only a
// server that hangs waits this out, so it is not shortened with the other time constants: a
// busy test machine must not turn a slow answer into a missing notification.
constexpr std::chrono::milliseconds kCallLimit{5000};
// Withdrawing at quit waits at most this long per notification.
constexpr int kQuitCallLimit = 500;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

int callLimit() {
    return static_cast<int>(kCallLimit.count());
}

} // namespace

#ifndef Q_OS_MACOS
std::unique_ptr<NotificationService> makePlatformNotificationService() {
    return std::make_unique<DBusNotificationService>();
}
#endif

DBusNotificationService::DBusNotificationService() = default;

QCoro::Task<bool> DBusNotificationService::initialise(bool askPermission) {
    Q_UNUSED(askPermission); // the freedesktop service asks nobody
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    const QDBusMessage reply =
        co_await bus.asyncCall(call(QStringLiteral("GetServerInformation")), callLimit());
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return false;
    // A server with "body-markup" reads the body as markup, where a visitor's name such as
    // "A & B" or "<b>Eve</b>" would be cut short, styled or made a link.
    const QDBusMessage capabilities =
        co_await bus.asyncCall(call(QStringLiteral("GetCapabilities")), callLimit());
    bodyMarkup = capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty() &&
                 capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    if (!listening) {
        // By name, so that a server started later (or restarted) is heard as well.
        listening = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                SLOT(onActionInvoked(uint, QString))) &&
                    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                SLOT(onNotificationClosed(uint, uint)));
    }
    co_return true;
}

QCoro::Task<void> DBusNotificationService::requestPermission() {
    co_return;
}

QString DBusNotificationService::iconPath() {
    if (!icon.isEmpty() && QFileInfo::exists(icon))
        return icon;
    // The server reads the icon from a file; the one compiled into the program is put there.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path = folder + QStringLiteral("/app_icon_256.png");
    if (!QFileInfo::exists(path) && !QPixmap(brand::kAppIconResource).save(path, "PNG"))
        return {};
    icon = path;
    return icon;
}

QCoro::Task<bool> DBusNotificationService::show(int key, QString title, QString body, bool sound) {
    QVariantMap hints;
    if (!sound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage notify = call(QStringLiteral("Notify"));
    notify << QStringLiteral("Tamsorel") << uint(0) << iconPath() << title << bodyFor(body, bodyMarkup)
           << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << int(-1);
    const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(notify, callLimit());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    const uint serverId = reply.arguments().constFirst().toUInt();
    serverIdOfKey.insert(key, serverId);
    keyOfServerId.insert(serverId, key);
    co_return true;
}

void DBusNotificationService::cancel(int key) {
    const auto found = serverIdOfKey.constFind(key);
    if (found == serverIdOfKey.cend())
        return;
    QDBusMessage close = call(QStringLiteral("CloseNotification"));
    close << *found;
    QDBusConnection::sessionBus().asyncCall(close, callLimit());
}

void DBusNotificationService::withdrawNow(const QList<int>& keys) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const int key : keys) {
        const auto found = serverIdOfKey.constFind(key);
        if (found == serverIdOfKey.cend())
            continue;
        QDBusMessage close = call(QStringLiteral("CloseNotification"));
        close << *found;
        // Waited for: the process ends right after, and a message still queued would be lost,
        // leaving a notification on screen that no later run can answer for.
        bus.call(close, QDBus::Block, kQuitCallLimit);
    }
}

QString DBusNotificationService::bodyFor(const QString& text, bool markup) {
    if (!markup)
        return text;
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void DBusNotificationService::onActionInvoked(uint id, const QString& action) {
    const auto key = keyOfServerId.constFind(id);
    if (action == kDefaultAction && key != keyOfServerId.cend() && onClicked)
        onClicked(*key);
}

void DBusNotificationService::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    const auto key = keyOfServerId.constFind(id);
    if (key == keyOfServerId.cend())
        return;
    serverIdOfKey.remove(*key);
    keyOfServerId.erase(key);
}

} // namespace tamsorel
