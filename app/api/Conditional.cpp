#include "api/Conditional.h"

#include "api/Endpoints.h"

namespace tamsorel::conditional {
namespace {

bool isDecimal(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

bool isPolled(const QString& path) {
    static const QString stats = endpoints::stats();
    static const QString list = endpoints::conversations(QString());
    static const QString conversations = QStringLiteral("/api/conversations/");
    static const QString messages = QStringLiteral("/messages");
    if (path == stats || path.startsWith(list))
        return true;
    if (!path.startsWith(conversations) || !path.endsWith(messages))
        return false;
    const qsizetype idLength = path.size() - conversations.size() - messages.size();
    return idLength > 0 && isDecimal(QStringView(path).sliced(conversations.size(), idLength));
}

bool isEntityTag(const QByteArray& tag) {
    if (tag.size() > Tags::kLongestTag)
        return false;
    const qsizetype open = tag.startsWith("W/") ? 2 : 0;
    if (tag.size() < open + 2 || tag.at(open) != '"' || !tag.endsWith('"'))
        return false;
    for (qsizetype i = open + 1; i < tag.size() - 1; ++i) {
        const auto c = static_cast<unsigned char>(tag.at(i));
        // Visible characters but the quote, and any byte above ASCII; never a space or a control.
        if (c == '"' || c <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

std::optional<Tags::Entry> Tags::find(const QString& url) const {
    for (const auto& [key, entry] : entries) {
        if (key == url)
            return entry;
    }
    return std::nullopt;
}

void Tags::remember(const QString& url, QByteArray tag, QJsonObject answer) {
    forget(url);
    if (entries.size() == kEntries)
        entries.removeLast();
    entries.prepend({url, Entry{std::move(tag), std::move(answer)}});
}

void Tags::forget(const QString& url) {
    entries.removeIf([&url](const auto& entry) { return entry.first == url; });
}

Tags& tags() {
    static Tags store;
    return store;
}

} // namespace tamsorel::conditional
