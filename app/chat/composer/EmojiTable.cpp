/*
 * Looks up emoji in the table that `all()` and `groups()` expose, and answers in indices into
 * `all()` rather than in copies. Text lookup and name search each build a derived structure on
 * first use and keep it for the rest of the run, so the table must not change after that.
 */
#include "chat/composer/EmojiTable.h"

#include <QHash>
#include <QStringList>

namespace tamsorel::emoji {
namespace {

// Position i holds the name of `all()[i]`, which lets `search` return its loop counter as the
// index.
const QList<QString>& lowerNames() {
    static const QList<QString> names = [] {
        QList<QString> result;
        result.reserve(static_cast<qsizetype>(all().size()));
        for (const Emoji& emoji : all())
            result.append(QString::fromUtf8(emoji.name).toLower());
        return result;
    }();
    return names;
}

} // namespace

QString text(const Emoji& emoji) {
    return QString::fromUtf8(emoji.utf8);
}

int indexOf(const QString& text) {
    static const QHash<QString, int> byText = [] {
        QHash<QString, int> result;
        const auto entries = all();
        for (std::size_t i = 0; i < entries.size(); ++i)
            result.insert(emoji::text(entries[i]), static_cast<int>(i));
        return result;
    }();
    return byText.value(text, -1);
}

QList<int> groupEntries(int group) {
    QList<int> result;
    const auto table = groups();
    if (group < 0 || static_cast<std::size_t>(group) >= table.size())
        return result;
    const Group& g = table[static_cast<std::size_t>(group)];
    // A group is a half-open run of the table: first 10 and count 3 visit 10, 11 and 12.
    for (int i = g.first; i < g.first + g.count; ++i) {
        if (!all()[static_cast<std::size_t>(i)].skinTone)
            result.append(i);
    }
    return result;
}

QList<int> search(const QString& query) {
    // Any Unicode white space separates words: a no-break space (Option+Space on a Mac), an
    // ideographic or a thin space as well as a plain one.
    const QStringList words = query.simplified().toLower().split(u' ', Qt::SkipEmptyParts);
    QList<int> base;
    QList<int> toned;
    if (words.isEmpty())
        return base;
    const QList<QString>& names = lowerNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        bool matches = true;
        // Words match as substrings and in any order, so "hea re" finds "red heart".
        for (const QString& word : words) {
            if (!names[i].contains(word)) {
                matches = false;
                break;
            }
        }
        if (matches)
            (all()[static_cast<std::size_t>(i)].skinTone ? toned : base).append(static_cast<int>(i));
    }
    return base + toned;
}

} // namespace tamsorel::emoji
