/*
 * Chooses among installed dictionaries and keeps the words accepted on the agent's say.
 * PersonalWords reads its file once when constructed, answers from two sets in memory and appends
 * newly added words to the file; ignored words stay in memory only.
 */
#include "platform/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tamsorel {

QString SpellChecker::personalWordsPath() {
    if (!personalWordsPathForTests.isEmpty())
        return personalWordsPathForTests;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/personal-words.txt");
}

QString pickSpellLanguage(const QString& wanted, const QStringList& installed, const QString& system) {
    if (installed.isEmpty())
        return {};
    QString code = wanted.isEmpty() ? system : wanted;
    if (installed.contains(code))
        return code;
    // "de_AT" is served by "de_DE" better than by the first dictionary found.
    const QString language = code.section(QLatin1Char('_'), 0, 0);
    // With "en_US" and "de_DE" installed, "de_AT" is cut to "de" and gets "de_DE"; "fr_FR" matches
    // neither and falls through to "en_US", the first.
    if (!language.isEmpty()) {
        for (const QString& candidate : installed)
            if (candidate.section(QLatin1Char('_'), 0, 0) == language)
                return candidate;
    }
    return installed.first();
}

PersonalWords::PersonalWords(QString path)
    : path(std::move(path)) {
    QFile file(this->path);
    // A file that does not exist yet just leaves the list empty.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        const QString word = QString::fromUtf8(file.readLine()).trimmed();
        if (!word.isEmpty())
            kept.insert(word);
    }
}

bool PersonalWords::accepts(const QString& word) const {
    return kept.contains(word) || ignored.contains(word) || kept.contains(word.toLower()) ||
           ignored.contains(word.toLower());
}

void PersonalWords::add(const QString& word) {
    const QString clean = word.trimmed();
    // A line break inside the word would make it two entries at the next read, and a word already
    // kept would be written twice.
    if (clean.isEmpty() || clean.contains(QLatin1Char('\n')) || kept.contains(clean))
        return;
    kept.insert(clean);
    // Opening for append creates a missing file but not its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Appended, so that a word added in another window of the program is not lost.
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(clean.toUtf8() + '\n');
}

void PersonalWords::ignore(const QString& word) {
    ignored.insert(word);
}

} // namespace tamsorel
