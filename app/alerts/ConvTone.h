#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tamsorel {

// What the alert engine remembers of one conversation. Records are never changed in place:
// every update stores a new one under the conversation id.
struct ConvTone {
    // The conversation's message count at the last look.
    qint64 count = 0;
    // `last_message_at` as received; kept, never compared.
    QString lastAt;
    // The highest visitor message id seen; a message count where the service sends no ids.
    qint64 lastVisitorMsgId = 0;
    bool newPlayed = false;
    bool incomingPlayed = false;

    // A copy with the given fields changed; any copy counts as announced.
    ConvTone copyWith(std::optional<qint64> count, std::optional<QString> lastAt,
                      std::optional<bool> incomingPlayed, std::optional<qint64> lastVisitorMsgId) const;

    // Compact JSON with the members in their stored order: count, lastAt, lastVisitorMsgId,
    // newPlayed, incomingPlayed. Stored data written by earlier versions has this shape too.
    QByteArray toJson() const;
    // The same, appended to `out`.
    void appendJson(QByteArray& out) const;
    // Absent when `count` or `lastVisitorMsgId` is present but not a number: such a record is
    // not ours, and the caller stops reading there.
    static std::optional<ConvTone> fromJson(const QJsonObject& json);

    bool operator==(const ConvTone&) const = default;
};

} // namespace tamsorel
