#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace tamsorel {

// One spelling dictionary with the agent's own words beside it. A checker is not shared between
// threads: the one thread that made it asks it everything and destroys it.
class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    // False when no dictionary could be read: such a checker finds every word correct.
    virtual bool isLoaded() const = 0;
    // The dictionary's language code, as "en_US".
    virtual QString language() const = 0;
    virtual bool isCorrect(const QString& word) = 0;
    // At most `max` corrections, the likeliest first.
    virtual QStringList suggestions(const QString& word, int max) = 0;
    // Accepts the word from now on, in this run and the next ones (the personal word list).
    virtual void addToPersonal(const QString& word) = 0;
    // Accepts the word until the program ends.
    virtual void ignore(const QString& word) = 0;

    // The personal word list: a plain text file in the app's data folder, one word a line.
    static QString personalWordsPath();

    // Test hooks: the folders searched for dictionaries on Linux (the system's when empty) and
    // the personal word list's path (the data folder's when empty).
    static inline QStringList dictionaryFoldersForTests;
    static inline QString personalWordsPathForTests;
};

// A checker of `language` ("en_US"); empty asks for the system language. Without a dictionary
// of that language it takes one of the same language in another country, else the first
// installed; with none installed it is not loaded. Reads files: not for the UI thread.
std::unique_ptr<SpellChecker> makeSpellChecker(const QString& language = {});

// The languages this system has a dictionary of, sorted.
QStringList installedSpellLanguages();

// Which installed dictionary serves `wanted` (empty: `system`): the same code, else the same
// language in another country, else the first installed; empty when none is installed.
QString pickSpellLanguage(const QString& wanted, const QStringList& installed, const QString& system);

// The words a checker accepts on the agent's say: the personal word list, read once and added
// to line by line, and the words ignored in this run.
class PersonalWords {
public:
    explicit PersonalWords(QString path);

    // A word kept in lower case is accepted in any case ("tamsorel", "Tamsorel"); one kept with
    // capitals only as it is written.
    bool accepts(const QString& word) const;
    void add(const QString& word);
    void ignore(const QString& word);

private:
    QString path;
    QSet<QString> kept;
    QSet<QString> ignored;
};

} // namespace tamsorel
