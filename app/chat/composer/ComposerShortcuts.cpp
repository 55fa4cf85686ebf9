#include "chat/composer/ComposerShortcuts.h"

#include "api/Records.h"

#include <QRegularExpression>

namespace tamsorel::shortcuts {
namespace {

// `\s` must mean Unicode white space: a no-break space before the "/" counts like a space.
// Anchored with \z: a "$" would also match before a final line break, so a pasted "/gr" and
// its line break would open the list.
const QRegularExpression& triggerPattern() {
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\s)/([^\\s]*)\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& slashWordPattern() {
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\s)/[^\\s]*\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

std::optional<QString> trigger(const QString& text) {
    const QRegularExpressionMatch match = triggerPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QJsonArray filtered(const QJsonArray& shortcuts, const QString& query) {
    const QString q = query.toLower();
    QJsonArray result;
    for (const QJsonValue entry : shortcuts) {
        if (!entry.isObject())
            continue;
        const QJsonObject record = entry.toObject();
        if (q.isEmpty() || records::textOf(record.value(QStringLiteral("title"))).toLower().contains(q) ||
            records::textOf(record.value(QStringLiteral("body"))).toLower().contains(q))
            result.append(record);
    }
    return result;
}

QString applied(const QString& text, const QJsonObject& shortcut) {
    const QString title = records::textOf(shortcut.value(QStringLiteral("title")));
    QString body = records::textOf(shortcut.value(QStringLiteral("body")));
    QString replaced = text;
    const QRegularExpressionMatch match = slashWordPattern().match(text);
    if (match.hasMatch()) {
        // A space or a line break before the "/" stays: the body goes after the word before it,
        // or starts the new line the agent began for it.
        const QChar before = match.captured(0).front();
        const QString replacement =
            before == QLatin1Char(' ') || before == QLatin1Char('\n') ? before + body : body;
        replaced = text.left(match.capturedStart(0)) + replacement + text.mid(match.capturedEnd(0));
    }
    if (replaced.trimmed().isEmpty() && !title.isEmpty())
        return body;
    return replaced;
}

} // namespace tamsorel::shortcuts
