/*
 * Derives what the home screen shows from the JSON of the counters and the conversation list:
 * badge texts, the unread number, and the list as it stands after a local read, close or delete.
 * The list and counter changes are made on copies, which HomeShell stores before it redraws, so
 * the caller's arrays and objects stay as they were. Array elements that are not objects have no
 * id and do not count as unread, so they pass through these changes untouched.
 */
#include "shell/HomeState.h"

#include "api/Records.h"
#include "inbox/InboxFormat.h"

#include <QSet>
#include <algorithm>

namespace tamsorel::home {
namespace {

const QString kOpen = QStringLiteral("open");
const QString kClosed = QStringLiteral("closed");
const QString kTotal = QStringLiteral("total");

// Counters never go below zero nor past what a 32-bit count can hold.
constexpr qint64 kCountCeiling = 2'147'483'648;

qint64 clampCount(qint64 value) {
    return std::clamp<qint64>(value, 0, kCountCeiling);
}

// A counter in which numberOf finds no number counts as 0.
qint64 countOf(const QJsonObject& stats, const QString& key) {
    return records::numberOf(stats.value(key)).value_or(0);
}

std::optional<qint64> idOfElement(const QJsonValue& element) {
    return element.isObject() ? records::idOf(element) : std::nullopt;
}

} // namespace

qint64 openCountOf(const QJsonObject& stats) {
    return countOf(stats, kOpen);
}

QString railBadgeLabel(qint64 openCount) {
    if (openCount <= 0)
        return {};
    // 99 is shown as it is; 100 and above become 99+.
    return openCount >= 100 ? QStringLiteral("99+") : QString::number(openCount);
}

QString navBadgeLabel(const QJsonObject& stats) {
    if (openCountOf(stats) <= 0)
        return {};
    // The text comes from the raw value rather than the parsed count, and the rail label's 99+ cap
    // is not applied here.
    return records::textForm(stats.value(kOpen));
}

namespace {

bool isUnread(const QJsonValue& element) {
    return element.isObject() && inbox::hasUnread(element.toObject());
}

} // namespace

// Counts conversations, not messages: each adds one at most.
qint64 unreadConversationsOf(const QJsonArray& conversations) {
    return std::count_if(conversations.begin(), conversations.end(), isUnread);
}

qint64 UnreadCounter::count(const QJsonArray& conversations) {
    const QList<bool>& flags = unread.update(conversations, isUnread);
    return std::count(flags.cbegin(), flags.cend(), true);
}

QJsonArray withUnreadCleared(const QJsonArray& conversations, qint64 id) {
    QJsonArray result;
    for (const QJsonValue element : conversations) {
        // An empty id never equals a number, so elements without one fall through to the plain
        // copy.
        if (idOfElement(element) == id) {
            QJsonObject copy = element.toObject();
            copy.insert(QStringLiteral("unread_count"), 0);
            result.append(copy);
        } else {
            result.append(element);
        }
    }
    return result;
}

BulkResult applyBulk(const QString& action, const QList<qint64>& ids, const QJsonArray& conversations,
                     const QJsonObject& stats, std::optional<qint64> selectedId) {
    BulkResult result{conversations, stats, false};
    if (ids.isEmpty())
        return result;
    const QSet<qint64> chosen(ids.cbegin(), ids.cend());
    const qint64 n = ids.size();
    const qint64 open = countOf(stats, kOpen);
    const qint64 closed = countOf(stats, kClosed);

    QJsonArray list;
    if (action == QLatin1String("delete")) {
        for (const QJsonValue element : conversations) {
            const std::optional<qint64> id = idOfElement(element);
            if (!(id && chosen.contains(*id)))
                list.append(element);
        }
        // Checked against the ids, not the rows, so a selected conversation that the current list
        // does not contain is reported gone too.
        result.selectionGone = selectedId && chosen.contains(*selectedId);
        // Without a total of its own, the sum from before the change stands in: open 5 and closed
        // 3 give 8, and deleting two leaves 6.
        const qint64 total =
            records::numberOf(stats.value(kTotal)).value_or(records::saturatingAdd(open, closed));
        result.stats.insert(kOpen, clampCount(records::saturatingSub(open, n)));
        result.stats.insert(kTotal, clampCount(records::saturatingSub(total, n)));
    } else {
        // Every action other than "delete" is handled as a close: the rows stay in place with a
        // new status, and the selection is kept.
        for (const QJsonValue element : conversations) {
            const std::optional<qint64> id = idOfElement(element);
            if (id && chosen.contains(*id)) {
                QJsonObject copy = element.toObject();
                copy.insert(QStringLiteral("status"), kClosed);
                list.append(copy);
            } else {
                list.append(element);
            }
        }
        // With open 5, closed 3 and two ids this leaves open 3 and closed 5; the total is not
        // touched.
        result.stats.insert(kOpen, clampCount(records::saturatingSub(open, n)));
        result.stats.insert(kClosed, records::saturatingAdd(closed, n));
    }
    result.conversations = list;
    return result;
}

} // namespace tamsorel::home
