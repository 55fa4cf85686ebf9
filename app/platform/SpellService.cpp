/*
 * Runs the spell checker on a worker thread and caches its answers for the service's own thread,
 * which never waits for them. Work goes out through post, and results return as calls queued to
 * the service. Each question carries the generation it was asked in, and its answer is dropped if
 * the generation has moved on. A new switch setting, language or set of dictionaries reopens the
 * checker and empties the caches, whereas accepting a word only corrects that word's answer. The
 * caches belong to the service's thread, the checker to the worker.
 */
#include "platform/SpellService.h"

#include "platform/Platform.h"
#include "platform/SpellChecker.h"

#include <QCoreApplication>

namespace tamsorel {

// What lives on the worker thread; only jobs posted there touch it.
struct SpellService::Worker {
    // Null while checking is switched off; jobs then take every word as correct.
    std::unique_ptr<SpellChecker> checker;
};

SpellService& SpellService::instance() {
    // Owned by the application, so that its thread ends before the program does.
    static QPointer<SpellService> service;
    if (!service) {
        service = new SpellService;
        service->setParent(QCoreApplication::instance());
    }
    return *service;
}

SpellService::SpellService()
    : workerContext(new QObject)
    , worker(std::make_shared<Worker>()) {
    thread.setObjectName(QStringLiteral("spelling"));
    // Jobs are delivered to this object and so run on the thread it lives in. It has no parent,
    // since an object with one cannot be moved.
    workerContext->moveToThread(&thread);
    thread.start(QThread::LowPriority);
    reopen();
}

SpellService::~SpellService() {
    // The checker goes on the thread that made it.
    post([](Worker& state) { state.checker.reset(); });
    thread.quit();
    // The context may be deleted from here only once its thread has stopped.
    thread.wait();
    delete workerContext;
}

// The job shares ownership of the worker state, which therefore outlives any job still queued.
// `pending` is lowered by a call queued after the job's own result, so the service is idle only
// when that result has been delivered; as it changes on the service's thread alone, it needs no
// lock.
void SpellService::post(std::function<void(Worker&)> job) {
    ++pending;
    QMetaObject::invokeMethod(
        workerContext,
        [job = std::move(job), state = worker, self = QPointer<SpellService>(this)] {
            job(*state);
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self)
                    --self->pending;
            });
        },
        Qt::QueuedConnection);
}

bool SpellService::isSwitchedOn() const {
    return Platform::preferences().boolean(QString::fromLatin1(kEnabledKey)).value_or(true);
}

void SpellService::setSwitchedOn(bool on) {
    if (on == isSwitchedOn())
        return;
    Platform::preferences().setBoolean(QString::fromLatin1(kEnabledKey), on);
    reopen();
}

QString SpellService::chosenLanguage() const {
    return Platform::preferences().text(QString::fromLatin1(kLanguageKey)).value_or(QString());
}

void SpellService::setChosenLanguage(const QString& language) {
    if (language == chosenLanguage())
        return;
    Platform::preferences().setText(QString::fromLatin1(kLanguageKey), language);
    reopen();
}

// The asked sets have to be emptied along with the generation step: a dropped answer never takes
// its words out of them, and words left there would not be asked again.
void SpellService::forgetAnswers() {
    ++generation;
    answers.clear();
    asked.clear();
    corrections.clear();
    correctionsAsked.clear();
}

void SpellService::reopen() {
    forgetAnswers();
    // Makes isActive false, so no words are requested until the worker has reported an open
    // dictionary.
    openLanguage.clear();
    const bool on = isSwitchedOn();
    const QString wanted = chosenLanguage();
    const quint64 asOf = generation;
    QPointer<SpellService> self(this);
    // Words ignored in this run stay ignored in another language's dictionary.
    post([on, wanted, asOf, self, ignoredWords = ignored](Worker& state) {
        state.checker.reset();
        if (on) {
            state.checker = makeSpellChecker(wanted);
            for (const QString& word : ignoredWords)
                state.checker->ignore(word);
        }
        const QStringList languages = installedSpellLanguages();
        // A checker without a dictionary reports an empty language, which keeps the service
        // inactive.
        const QString language =
            state.checker && state.checker->isLoaded() ? state.checker->language() : QString();
        QMetaObject::invokeMethod(self.data(), [self, asOf, languages, language] {
            if (!self)
                return;
            // What is installed does not depend on the agent's choice, so the list is taken even
            // from a job that a later one has overtaken.
            self->installed = languages;
            if (asOf == self->generation)
                self->openLanguage = language;
            emit self->changed();
        });
    });
    // Sent at once so that marks from the old dictionary go; the worker's result brings a second
    // signal.
    emit changed();
}

void SpellService::rescan() {
    QPointer<SpellService> self(this);
    post([self](Worker&) {
        const QStringList languages = installedSpellLanguages();
        QMetaObject::invokeMethod(self.data(), [self, languages] {
            // Until the first list is known there is nothing to compare with, and the job that
            // opens the checker will bring it.
            if (self && self->installed && *self->installed != languages)
                self->reopen();
        });
    });
}

std::optional<bool> SpellService::known(const QString& word) const {
    if (const auto found = answers.constFind(word); found != answers.cend())
        return *found;
    return std::nullopt;
}

void SpellService::request(const QStringList& words) {
    if (!isActive())
        return;
    QStringList ask;
    for (const QString& word : words) {
        // `asked` holds the words still on their way. With "cat" already answered, a request for
        // "teh", "cat", "teh" posts "teh" once.
        if (!answers.contains(word) && !asked.contains(word)) {
            asked.insert(word);
            ask.append(word);
        }
    }
    if (ask.isEmpty())
        return;
    const quint64 asOf = generation;
    QPointer<SpellService> self(this);
    post([ask, asOf, self](Worker& state) {
        QHash<QString, bool> found;
        for (const QString& word : ask)
            found.insert(word, !state.checker || state.checker->isCorrect(word));
        QMetaObject::invokeMethod(self.data(), [self, asOf, found] {
            if (!self || asOf != self->generation)
                return;
            // Cleared before the new answers go in, so these survive: 49,990 cached words and 20
            // new ones make 50,010, and the cache starts over with the 20.
            if (self->answers.size() + found.size() > kMaxCachedWords)
                self->answers.clear();
            bool anyMisspelt = false;
            for (auto it = found.cbegin(); it != found.cend(); ++it) {
                self->asked.remove(it.key());
                self->answers.insert(it.key(), it.value());
                anyMisspelt = anyMisspelt || !it.value();
            }
            emit self->answered(anyMisspelt);
        });
    });
}

std::optional<QStringList> SpellService::knownSuggestions(const QString& word) const {
    if (const auto found = corrections.constFind(word); found != corrections.cend())
        return *found;
    return std::nullopt;
}

void SpellService::requestSuggestions(const QString& word, int max) {
    // The cache is keyed by the word alone, so `max` counts only in the request that fetches the
    // list.
    if (!isActive() || corrections.contains(word) || correctionsAsked.contains(word))
        return;
    correctionsAsked.insert(word);
    const quint64 asOf = generation;
    QPointer<SpellService> self(this);
    post([word, max, asOf, self](Worker& state) {
        // Without a checker an empty list is still cached and announced, which keeps the word from
        // being asked for again.
        const QStringList found = state.checker ? state.checker->suggestions(word, max) : QStringList();
        QMetaObject::invokeMethod(self.data(), [self, asOf, word, found] {
            if (!self || asOf != self->generation)
                return;
            self->correctionsAsked.remove(word);
            self->corrections.insert(word, found);
            emit self->suggestionsArrived(word);
        });
    });
}

void SpellService::addToPersonal(const QString& word) {
    // Shown as correct at once; the list's file is written on the worker.
    takeAsCorrect(word, &SpellChecker::addToPersonal);
}

void SpellService::ignore(const QString& word) {
    // Remembered here as well because reopen builds a new checker and must tell it these words.
    ignored.insert(word);
    takeAsCorrect(word, &SpellChecker::ignore);
}

void SpellService::takeAsCorrect(const QString& word, void (SpellChecker::*keep)(const QString&)) {
    // Answers still on their way may call this word misspelt, so they are dropped, and the asked
    // sets are emptied to let their words be requested again. Cached answers for other words stay
    // valid. Jobs run in the order posted, so later questions meet a checker that already keeps
    // the word.
    ++generation;
    asked.clear();
    correctionsAsked.clear();
    answers.insert(word, true);
    post([word, keep](Worker& state) {
        if (state.checker)
            (state.checker.get()->*keep)(word);
    });
    emit changed();
}

} // namespace tamsorel
