#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <functional>
#include <optional>

namespace tamsorel {

class SpellChecker;

// The program's one spell checker, on a thread of its own so that typing never waits for a
// dictionary. The UI thread asks for words and reads the answers from a cache kept here; a
// checker is opened only while the agent's switch is on. The switch and the language are kept
// in the local preferences.
class SpellService : public QObject {
    Q_OBJECT
public:
    static constexpr auto kEnabledKey = "spell_check_enabled";
    // Empty: the system language.
    static constexpr auto kLanguageKey = "spell_check_language";
    // The cache of answers starts over past this many words.
    static constexpr int kMaxCachedWords = 50000;

    static SpellService& instance();
    ~SpellService() override;

    // The agent's switch (on unless turned off).
    bool isSwitchedOn() const;
    void setSwitchedOn(bool on);
    // The language asked for in the settings; empty: the system's.
    QString chosenLanguage() const;
    void setChosenLanguage(const QString& language);

    // Looks for installed dictionaries again (one may have come or gone since the start) and
    // opens the right one when they changed.
    void rescan();
    // The installed dictionaries' languages once they are known.
    const std::optional<QStringList>& installedLanguages() const { return installed; }
    // Words are being checked: the switch is on and a dictionary is open.
    bool isActive() const { return isSwitchedOn() && !openLanguage.isEmpty(); }
    // The open dictionary's language; empty while none is open.
    const QString& language() const { return openLanguage; }

    // What the checker said of a word, if it has been asked since the last change.
    std::optional<bool> known(const QString& word) const;
    // Asks for the words not known and not already asked; `answered` follows.
    void request(const QStringList& words);
    // Corrections of a word, once asked for with `requestSuggestions`.
    std::optional<QStringList> knownSuggestions(const QString& word) const;
    void requestSuggestions(const QString& word, int max);

    void addToPersonal(const QString& word);
    void ignore(const QString& word);

    // Test hook: every request has been answered and the worker is idle.
    bool isIdle() const { return pending == 0; }

signals:
    // Answers came in; `anyMisspelt` is false when every word was found correct, which changes
    // nothing on screen since an unknown word is not marked.
    void answered(bool anyMisspelt);
    void suggestionsArrived(const QString& word);
    // Every earlier answer may be wrong now (switch, language, dictionary, personal words), or
    // the installed languages are known: marks are drawn again.
    void changed();

private:
    SpellService();
    struct Worker;

    // Opens the checker of the current choice on the worker, or closes it when switched off.
    void reopen();
    // Runs `job` on the worker thread.
    void post(std::function<void(Worker&)> job);
    // Answers `word` as correct from now on (earlier answers and questions are dropped) and has
    // the checker keep it, through `keep`, on the worker.
    void takeAsCorrect(const QString& word, void (SpellChecker::*keep)(const QString&));
    void forgetAnswers();

    QThread thread;
    QObject* workerContext = nullptr;
    std::shared_ptr<Worker> worker;

    std::optional<QStringList> installed;
    QString openLanguage;
    // Answers are counted against the state they were asked in: one asked before the agent
    // added or ignored a word, or changed the language, is dropped.
    quint64 generation = 0;
    QHash<QString, bool> answers;
    QSet<QString> asked;
    QHash<QString, QStringList> corrections;
    QSet<QString> correctionsAsked;
    QSet<QString> ignored;
    int pending = 0;
};

} // namespace tamsorel
