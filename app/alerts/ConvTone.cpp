#include "alerts/ConvTone.h"

#include "api/Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace tamsorel {
namespace {

// A JSON string literal, escaped as the JSON writer escapes it.
QByteArray quoted(const QString& text) {
    // Times are plain printable ASCII, which needs no escaping; ten thousand records are
    // written far faster without a detour through the JSON writer.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\';
    });
    if (plain)
        return '"' + text.toLatin1() + '"';
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray boolText(bool value) {
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

// Absent or null reads as 0; another non-number is refused.
std::optional<qint64> storedNumber(const QJsonValue& value) {
    if (records::isAbsent(value))
        return 0;
    if (!value.isDouble())
        return std::nullopt;
    return records::numberOf(value).value_or(0);
}

} // namespace

ConvTone ConvTone::copyWith(std::optional<qint64> newCount, std::optional<QString> newLastAt,
                            std::optional<bool> newIncomingPlayed, std::optional<qint64> newWatermark) const {
    ConvTone copy = *this;
    if (newCount)
        copy.count = *newCount;
    if (newLastAt)
        copy.lastAt = *newLastAt;
    if (newIncomingPlayed)
        copy.incomingPlayed = *newIncomingPlayed;
    if (newWatermark)
        copy.lastVisitorMsgId = *newWatermark;
    copy.newPlayed = true;
    return copy;
}

QByteArray ConvTone::toJson() const {
    QByteArray out;
    out.reserve(96 + lastAt.size());
    out += "{\"count\":" + QByteArray::number(count);
    out += ",\"lastAt\":" + quoted(lastAt);
    out += ",\"lastVisitorMsgId\":" + QByteArray::number(lastVisitorMsgId);
    out += ",\"newPlayed\":" + boolText(newPlayed);
    out += ",\"incomingPlayed\":" + boolText(incomingPlayed) + '}';
    return out;
}

std::optional<ConvTone> ConvTone::fromJson(const QJsonObject& json) {
    const std::optional<qint64> count = storedNumber(json.value(QStringLiteral("count")));
    const std::optional<qint64> watermark = storedNumber(json.value(QStringLiteral("lastVisitorMsgId")));
    if (!count || !watermark)
        return std::nullopt;
    ConvTone tone;
    tone.count = *count;
    tone.lastVisitorMsgId = *watermark;
    tone.lastAt = records::textOf(json.value(QStringLiteral("lastAt")));
    tone.newPlayed = json.value(QStringLiteral("newPlayed")) == QJsonValue(true);
    tone.incomingPlayed = json.value(QStringLiteral("incomingPlayed")) == QJsonValue(true);
    return tone;
}

} // namespace tamsorel
