#pragma once

#include <QString>

// The service's paths, as the program calls them. Ids are written in decimal; the status
// filter goes into the query unchanged (its three values need no encoding).
namespace tamsorel::endpoints {

inline QString login() {
    return QStringLiteral("/api/login");
}
inline QString me() {
    return QStringLiteral("/api/me");
}
inline QString logout() {
    return QStringLiteral("/api/logout");
}
inline QString meSettings() {
    return QStringLiteral("/api/me/settings");
}
inline QString meAvatar() {
    return QStringLiteral("/api/me/avatar");
}
inline QString stats() {
    return QStringLiteral("/api/stats");
}
inline QString conversations(const QString& status) {
    return QStringLiteral("/api/conversations?status=") + status;
}
inline QString conversation(qint64 id) {
    return QStringLiteral("/api/conversations/") + QString::number(id);
}
inline QString messages(qint64 id) {
    return conversation(id) + QStringLiteral("/messages");
}
inline QString read(qint64 id) {
    return conversation(id) + QStringLiteral("/read");
}
inline QString join(qint64 id) {
    return conversation(id) + QStringLiteral("/join");
}
// `action` is "close", "reopen" or "ban".
inline QString action(qint64 id, const QString& action) {
    return conversation(id) + QLatin1Char('/') + action;
}
inline QString reply(qint64 id) {
    return conversation(id) + QStringLiteral("/reply");
}
inline QString bulkClose() {
    return QStringLiteral("/api/conversations/bulk-close");
}
inline QString bulkDelete() {
    return QStringLiteral("/api/conversations/bulk-delete");
}
inline QString shortcuts() {
    return QStringLiteral("/api/shortcuts");
}
// Not part of the API: a page for the browser.
inline QString passwordReset() {
    return QStringLiteral("/password/reset");
}

} // namespace tamsorel::endpoints
