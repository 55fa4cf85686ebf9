/*
 * Picks the words of a text worth spell checking, in two passes. The first cuts the text at white
 * space and notes the stretches that start with "/" or look like an address. The second walks the
 * Unicode word boundaries and keeps the words outside those stretches that have a letter and no
 * digit. Both passes go left to right, so one index into the noted stretches, moved only forward,
 * is enough to match them up.
 */
#include "chat/composer/SpellWords.h"

#include <QRegularExpression>
#include <QString>
#include <QTextBoundaryFinder>

namespace tamsorel {
namespace {

bool isAddress(QStringView token) {
    // Quotes, brackets and the sentence's punctuation around an address are not part of it.
    static const QRegularExpression email(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    static const QRegularExpression url(
        QStringLiteral(
            R"(^(?:[a-z][a-z0-9+.-]*://\S+|www\.\S+|[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[a-z]{2,}(?::\d+)?(?:[/?#]\S*)?)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype first = [&] {
        qsizetype i = 0;
        while (i < token.size() && QStringView(u"(<[\"'").contains(token[i]))
            ++i;
        return i;
    }();
    qsizetype last = token.size();
    while (last > first && QStringView(u".,;:!?)>]\"'").contains(token[last - 1]))
        --last;
    const QStringView core = token.mid(first, last - first);
    if (core.contains(QLatin1Char('@')))
        return email.match(core.toString()).hasMatch();
    if (core.contains(QLatin1Char('.')) || core.contains(QLatin1Char(':')))
        return url.match(core.toString()).hasMatch();
    return false;
}

bool hasLetter(QStringView word) {
    for (const QChar c : word)
        if (c.isLetter())
            return true;
    return false;
}

bool hasDigit(QStringView word) {
    for (const QChar c : word)
        if (c.isDigit())
            return true;
    return false;
}

} // namespace

QList<WordSpan> checkableWords(QStringView text) {
    // The stretches that are addresses or shortcut words, found between white space.
    QList<WordSpan> skipped;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        if (i == start)
            break;
        const QStringView token = text.mid(start, i - start);
        if (token.startsWith(QLatin1Char('/')) || isAddress(token))
            skipped.append({start, i - start});
    }

    QList<WordSpan> words;
    const QString copy = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, copy);
    qsizetype skip = 0;
    qsizetype start = 0;
    // `start` moves on at each boundary, also after a `continue`, so [start, at) is the stretch
    // between two neighbouring boundaries.
    for (qsizetype at = finder.toNextBoundary(); at != -1; start = at, at = finder.toNextBoundary()) {
        // Boundaries also fall around spaces and punctuation; only one that ends a word item
        // closes a word.
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem))
            continue;
        while (skip < skipped.size() && skipped[skip].end() <= start)
            ++skip;
        // In "see /hello now" the noted stretch is 4 to 10: "hello" starts at 5 and is left out,
        // "now" starts at 11 and is kept.
        if (skip < skipped.size() && skipped[skip].start <= start)
            continue;
        const QStringView word = text.mid(start, at - start);
        if (hasLetter(word) && !hasDigit(word))
            words.append({start, at - start});
    }
    return words;
}

} // namespace tamsorel
