#include "inbox/InboxSearch.h"

#include "api/Records.h"
#include "inbox/InboxFormat.h"

#include <algorithm>

namespace tamsorel::inbox {
namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Letters without a decomposition that people type without their mark.
QStringView spelledOut(char16_t letter) {
    switch (letter) {
    case u'ß':
        return u"ss";
    case u'æ':
    case u'Æ':
        return u"ae";
    case u'œ':
    case u'Œ':
        return u"oe";
    case u'ø':
    case u'Ø':
        return u"o";
    case u'ł':
    case u'Ł':
        return u"l";
    case u'đ':
    case u'Đ':
        return u"d";
    case u'ı':
        return u"i";
    default:
        return {};
    }
}

void appendFolded(QString& out, QChar c) {
    const char16_t code = c.unicode();
    if (code < 0x80) {
        out.append(code >= u'A' && code <= u'Z' ? QChar(code + (u'a' - u'A')) : c);
        return;
    }
    if (c.category() == QChar::Mark_NonSpacing)
        return;
    if (const QStringView spelled = spelledOut(code); !spelled.isEmpty()) {
        out.append(spelled);
        return;
    }
    const QString parts = c.decomposition();
    if (parts.isEmpty() || c.decompositionTag() != QChar::Canonical) {
        out.append(c.toCaseFolded());
        return;
    }
    for (const QChar part : parts)
        appendFolded(out, part);
}

void appendField(QString& out, const QString& text) {
    if (text.isEmpty())
        return;
    for (const QChar c : text)
        appendFolded(out, c);
    out.append(u'\n');
}

QString lastMessageTextOf(const QJsonObject& record) {
    const QJsonValue last = record.value(key("last_message"));
    if (last.isObject())
        return records::textOf(last.toObject().value(key("body")));
    if (last.isString())
        return last.toString();
    return records::textOf(record.value(key("last_message_text")));
}

} // namespace

QString foldForSearch(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        appendFolded(out, c);
    return out;
}

QString searchTextOf(const QJsonObject& record) {
    QString out;
    out.reserve(96);
    appendField(out, displayNameOf(record));
    appendField(out, records::textOf(record.value(key("domain"))));
    appendField(out, records::textOf(record.value(key("website_name"))));
    appendField(out, countryOf(record));
    appendField(out, records::textOf(record.value(key("city"))));
    appendField(out, lastMessageTextOf(record));
    return out;
}

SearchQuery::SearchQuery(const QString& typed)
    : words(foldForSearch(typed.simplified()).split(u' ', Qt::SkipEmptyParts)) {}

bool SearchQuery::matches(const QJsonObject& record) const {
    if (words.isEmpty())
        return true;
    const QString text = searchTextOf(record);
    return std::all_of(words.cbegin(), words.cend(), [&text](const QString& word) { return text.contains(word); });
}

QJsonArray SearchQuery::filter(const QJsonArray& conversations) const {
    if (words.isEmpty())
        return conversations;
    QJsonArray result;
    for (const QJsonValue& element : conversations) {
        if (element.isObject() && matches(element.toObject()))
            result.append(element);
    }
    return result;
}

} // namespace tamsorel::inbox
