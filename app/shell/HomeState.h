#pragma once

#include "api/SameRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The home shell's decisions that need no screen: the counters, the badges and the local
// effect of a bulk action. The shell applies their results in one state change.
namespace tamsorel::home {

// `stats` `open` as a whole number (absent or not a number = 0).
qint64 openCountOf(const QJsonObject& stats);

// The rail's badge: nothing at 0 or below, the count, or "99+" from 100 up.
QString railBadgeLabel(qint64 openCount);
// The bottom bar's badge: nothing unless `open` is above 0, then `open` itself, uncapped.
QString navBadgeLabel(const QJsonObject& stats);

// How many conversations of the list have something unread, by the inbox row's own rule: the
// number on the dock or task bar icon and in the window title.
qint64 unreadConversationsOf(const QJsonArray& conversations);

// `unreadConversationsOf`, kept from one list to the next: only records that are not the very
// objects of the last list counted are looked at again.
class UnreadCounter {
public:
    qint64 count(const QJsonArray& conversations);

private:
    records::PerRecord<bool> unread;
};

// The list with the conversation `id` marked as read (`unread_count` 0); other elements stay.
QJsonArray withUnreadCleared(const QJsonArray& conversations, qint64 id);

struct BulkResult {
    QJsonArray conversations;
    QJsonObject stats;
    // The conversation open beside the list was deleted.
    bool selectionGone = false;
};

// A bulk "delete" or "close" applied to the list and the counters in memory, before the
// service has it. `ids` as given (the counters move by their number); empty changes nothing.
BulkResult applyBulk(const QString& action, const QList<qint64>& ids, const QJsonArray& conversations,
                     const QJsonObject& stats, std::optional<qint64> selectedId);

} // namespace tamsorel::home
