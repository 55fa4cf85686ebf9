#include "inbox/InboxSearch.h"

#include "api/Records.h"
#include "inbox/InboxFormat.h"

#include <QHash>
#include <algorithm>

namespace tamsorel::inbox {
namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Letters without a decomposition that people type without their mark, in their case-folded
// form.
QStringView spelledOut(char16_t letter) {
    switch (letter) {
    case u'ß':
        return u"ss";
    case u'æ':
        return u"ae";
    case u'œ':
        return u"oe";
    case u'ø':
        return u"o";
    case u'ł':
        return u"l";
    case u'đ':
        return u"d";
    case u'ı':
        return u"i";
    default:
        return {};
    }
}

void appendFolded(QString& out, QChar c) {
    if (c.unicode() < 0x80) {
        const char16_t code = c.unicode();
        out.append(code >= u'A' && code <= u'Z' ? QChar(code + (u'a' - u'A')) : c);
        return;
    }
    if (c.category() == QChar::Mark_NonSpacing)
        return;
    // Case first: the capital "ẞ" folds to "ß", which is then spelled out like the small one.
    const QChar folded = c.toCaseFolded();
    if (const QStringView spelled = spelledOut(folded.unicode()); !spelled.isEmpty()) {
        out.append(spelled);
        return;
    }
    const QString parts = folded.decomposition();
    if (parts.isEmpty() || folded.decompositionTag() != QChar::Canonical) {
        out.append(folded);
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
    return words.isEmpty() || matchesText(searchTextOf(record));
}

bool SearchQuery::matchesText(const QString& text) const {
    return std::all_of(words.cbegin(), words.cend(),
                       [&text](const QString& word) { return text.contains(word); });
}

QJsonArray SearchQuery::filter(const QJsonArray& conversations) const {
    if (words.isEmpty())
        return conversations;
    QJsonArray result;
    for (const QJsonValue element : conversations) {
        if (element.isObject() && matches(element.toObject()))
            result.append(element);
    }
    return result;
}

void SearchIndex::prepare(const QJsonArray& conversations) {
    // The same shared list as last time: most polls, and every keystroke.
    if (conversations == list && texts.size() == conversations.size())
        return;
    // The request layer hands back unchanged records as the very objects it gave last time,
    // which compare at the cost of a pointer. Lists mostly keep their order, with a few records
    // changed, added, removed or moved to the top: a record is looked for where the previous
    // one was found and one place either side, and only several misses in a row pay for an
    // index of the old list by id.
    constexpr int kMissesBeforeIndex = 3;
    const auto sameAt = [this](qsizetype k, const QJsonObject& record) {
        return k >= 0 && k < list.size() && list.at(k).isObject() && list.at(k).toObject() == record;
    };
    QHash<qint64, qsizetype> oldById;
    bool indexed = false;
    int missesInARow = 0;
    qsizetype shift = 0;
    QList<QString> next;
    next.reserve(conversations.size());
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        const QJsonValue element = conversations.at(i);
        if (!element.isObject()) {
            next.append(QString());
            continue;
        }
        const QJsonObject record = element.toObject();
        const qsizetype expected = i + shift;
        qsizetype found = -1;
        for (const qsizetype k : {expected, expected - 1, expected + 1}) {
            if (sameAt(k, record)) {
                found = k;
                break;
            }
        }
        if (found < 0 && ++missesInARow >= kMissesBeforeIndex) {
            if (const std::optional<qint64> id = idOf(record)) {
                if (!indexed) {
                    for (qsizetype k = list.size() - 1; k >= 0; --k) {
                        if (const std::optional<qint64> oldId = idOf(list.at(k)))
                            oldById.insert(*oldId, k);
                    }
                    indexed = true;
                }
                const auto old = oldById.constFind(*id);
                if (old != oldById.constEnd() && sameAt(*old, record))
                    found = *old;
            }
        }
        if (found < 0) {
            next.append(searchTextOf(record));
            continue;
        }
        missesInARow = 0;
        shift = found - i;
        next.append(texts.at(found));
    }
    list = conversations;
    texts = std::move(next);
}

QJsonArray SearchIndex::filter(const QJsonArray& conversations, const SearchQuery& query) {
    if (query.isEmpty())
        return conversations;
    prepare(conversations);
    QJsonArray result;
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        if (!texts.at(i).isEmpty() && query.matchesText(texts.at(i)))
            result.append(conversations.at(i));
    }
    return result;
}

} // namespace tamsorel::inbox
