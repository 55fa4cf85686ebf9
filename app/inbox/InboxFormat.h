#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// What a conversation row says, decided without widgets: id, unread count, status line, time
// label, site label and the row's marks. Everything here reads records through `records::`.
namespace tamsorel::inbox {

// The status filters, in the order of their chips.
inline constexpr auto kFilterOpen = "open";
inline constexpr auto kFilterClosed = "closed";
inline constexpr auto kFilterAll = "all";

// A record's conversation id, or none when it is not a record or its `id` is unusable.
std::optional<qint64> idOf(const QJsonValue& record);
// The ids of the elements that are records and have an id, in list order.
QList<qint64> idsOf(const QJsonArray& records);

// `next` laid out in the order of `shownIds`, the ids on screen from top to bottom: records
// whose ids are on screen take those places with their new contents, records with other ids
// are left out, and elements without an id follow at the end. `*waiting` tells whether the
// result differs in order or in rows from `next`; when it does not, `next` itself is returned.
QJsonArray inShownOrder(const QJsonArray& next, const QList<qint64>& shownIds, bool* waiting);

// `status` as text; absent is empty.
QString statusOf(const QJsonObject& record);
// `visitor_name` as text; absent gives "Visitor" (an empty name stays empty).
QString displayNameOf(const QJsonObject& record);

// `unread_count`, else `unreadCount`. A number is truncated and clamped to 0..999999; a text
// is parsed as it stands (so "-5" stays -5); anything unreadable is 0.
qint64 unreadOf(const QJsonObject& record);
// The badge text: the count, or "99+" from 100 up.
QString badgeText(qint64 unread);

// The trimmed `country`.
QString countryOf(const QJsonObject& record);
// `flag_url` as text; absent is empty.
QString flagUrlOf(const QJsonObject& record);

// At least one unread message in an open conversation.
bool hasUnread(const QJsonObject& record);
// An open conversation that no agent has joined yet.
bool awaitingAgent(const QJsonObject& record);

// The row's status line.
QString snippet(const QJsonObject& record);

// `last_message_at`, else `updated_at`, parsed as an ISO-8601 date-time (a value without a
// zone is local time). None when absent, blank or unparsable.
std::optional<QDateTime> timeOf(const QJsonObject& record);
// An ISO-8601 date-time: date, optional time with optional fraction, optional "Z" or offset.
std::optional<QDateTime> parseIsoDateTime(const QString& text);
// The time label for `time` seen at `now`: time of day within 24 hours either way, the weekday
// from 1 to 6 whole days (or 24 hours or more ahead), day and month from 7 days back. Always
// in US English, whatever the system's locale.
QString whenLabel(const QDateTime& time, const QDateTime& now);
// The row's time label; empty when the record has no usable time.
QString when(const QJsonObject& record, const QDateTime& now = QDateTime::currentDateTime());

} // namespace tamsorel::inbox
