#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// What the conversation view decides without widgets: which messages survive a reload, whether
// the list grew and which visitor messages are new, the read marker, the visitor details, the
// header's texts and the operating-system icon. Everything reads records through `records::`.
namespace tamsorel::chat {

// The `messages` of a messages answer, elements that are not records skipped: absent or null is
// an empty list, any other non-list raises a ParseError.
QJsonArray serverMessagesOf(const QJsonObject& answer);
// The `conversation` of a messages answer: absent or null is none, a non-record raises a
// ParseError.
std::optional<QJsonObject> conversationOf(const QJsonObject& answer);

// Copies of the messages built on this device whose upload is still running, in list order.
QJsonArray pendingLocals(const QJsonArray& messages);
// How many of the shown messages came from the service (records without `_local` true).
qsizetype shownServiceCount(const QJsonArray& messages);
// The shown messages that came from the service, in order (records without `_local` true).
QJsonArray serviceMessagesShown(const QJsonArray& messages);
// The list after a load: the service's list, then the local messages kept (the pending ones,
// and the failed ones until they are sent again).
QJsonArray merged(const QJsonArray& serverMessages, const QJsonArray& pending);

// The ids (above 0) of the visitor messages beyond the first `shown` entries. A text id that
// holds a decimal integer counts; anything else counts as 0 and is left out.
QList<qint64> newVisitorMessageIds(const QJsonArray& serverMessages, qsizetype shown);

// The `user_avatar` of the first agent message whose picture is an `http…` address.
std::optional<QString> avatarFoundIn(const QJsonArray& serverMessages);

// The read marker: the highest numeric id, truncated; text ids (local ones, numbers sent as
// text) do not count. 0 means there is nothing to mark.
qint64 readMarkerOf(const QJsonArray& messages);

// The visitor record after a load whose conversation carries a `visitor` record; none when it
// carries none (the old record then stays).
std::optional<QJsonObject> rebuiltVisitorInfo(const std::optional<QJsonObject>& old,
                                              const QJsonObject& conversation);

// The conversation's status: the loaded record's, else the inbox record's, else "open".
QString statusOf(const std::optional<QJsonObject>& conversation, const std::optional<QJsonObject>& initial);
// Whether an agent has taken the conversation: a non-null `assigned_user_id` on the loaded
// record, else on the inbox record.
bool isAssigned(const std::optional<QJsonObject>& conversation, const std::optional<QJsonObject>& initial);

// The header's name: the visitor's `visitor_name`, else `fallbackTitle`.
QString visitorNameOf(const QJsonObject& info, const QString& fallbackTitle);
// The header's second line: flag emoji, location and "Page: …", blank parts left out, joined
// by " · ".
QString headerInfoLine(const QJsonObject& info);
// `city`, a space and `country`, trimmed.
QString locationOf(const QJsonObject& info);
// The ban question's text: the visitor's `ip_address`, or "Unknown IP".
QString banText(const std::optional<QJsonObject>& info);

enum class OsKind { Mac, Windows, Phone, Laptop };
// The icon kind for an operating-system text; the tests run in a fixed order, so "darwin" is a
// Mac although it contains "win".
OsKind osIconData(const QString& os);
// The icon font's name for a kind.
QString osIconName(OsKind kind);

struct VisitorDetailRow {
    QString icon;
    QString color; // tile colour, "#RRGGBB"
    QString label;
    QString value;

    bool operator==(const VisitorDetailRow&) const = default;
};
// The ten rows of the visitor details sheet, in order, each with its fallback for a missing
// or null value (a present empty value stays empty).
QList<VisitorDetailRow> visitorDetailRows(const QJsonObject& info);

} // namespace tamsorel::chat
