#include "alerts/ConvTone.h"

#include "api/Records.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tamsorel {
namespace {

// Appends a JSON string literal that the JSON reader gives back exactly.
void appendQuoted(QByteArray& out, const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escaped = [&out](char16_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(unit >> shift) & 0xf];
    };
    out += '"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(unit, text.at(++i).unicode());
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (unit < 0x20 || unit == 0xfeff || QChar::isSurrogate(unit)) {
            // Control characters have no literal form; the reader drops a byte order mark at the
            // start of a text, and UTF-8 has no form for half a surrogate pair: all go as
            // escapes, which it reads back as they were.
            escaped(unit);
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xc0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3f));
        } else {
            out += static_cast<char>(0xe0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (unit & 0x3f));
        }
    }
    out += '"';
}

QByteArray boolText(bool value) {
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

// Absent or null reads as 0; another non-number is refused.
std::optional<qint64> storedNumber(const QJsonValue& value) {
    if (records::isAbsent(value))
        return 0;
    // Beyond the 64-bit range a watermark stays as high as it can: as 0 it would announce
    // every message of the conversation again.
    return records::clampedNumberOf(value);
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
    appendJson(out);
    return out;
}

void ConvTone::appendJson(QByteArray& out) const {
    // Ten thousand records are written at once: each is put together in a buffer on the stack
    // and appended in one piece, as long as its time is plain printable ASCII of usual length.
    const bool plain = lastAt.size() <= 64 && std::all_of(lastAt.cbegin(), lastAt.cend(), [](QChar c) {
                           return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\';
                       });
    if (plain) {
        char buffer[256];
        char* at = buffer;
        const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
        const auto number = [&at](qint64 value) { at = std::to_chars(at, at + 24, value).ptr; };
        put("{\"count\":");
        number(count);
        put(",\"lastAt\":\"");
        for (const QChar c : lastAt)
            *at++ = static_cast<char>(c.unicode());
        put("\",\"lastVisitorMsgId\":");
        number(lastVisitorMsgId);
        put(",\"newPlayed\":");
        put(newPlayed ? "true" : "false");
        put(",\"incomingPlayed\":");
        put(incomingPlayed ? "true" : "false");
        *at++ = '}';
        out.append(buffer, at - buffer);
        return;
    }
    out += "{\"count\":";
    out += QByteArray::number(count);
    out += ",\"lastAt\":";
    appendQuoted(out, lastAt);
    out += ",\"lastVisitorMsgId\":";
    out += QByteArray::number(lastVisitorMsgId);
    out += ",\"newPlayed\":";
    out += boolText(newPlayed);
    out += ",\"incomingPlayed\":";
    out += boolText(incomingPlayed);
    out += '}';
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
