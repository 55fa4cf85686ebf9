#include "alerts/AgentSounds.h"

#include "alerts/AlertEngine.h"
#include "alerts/AlertRecordFile.h"
#include "alerts/SettingsStore.h"
#include "alerts/SoundOutput.h"
#include "platform/Async.h"
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>
#include <atomic>
#include <memory>

namespace tamsorel {

namespace {

// Plays nothing; what the engine hears before a real output is installed.
class SilentOutput final : public SoundOutput {
public:
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> playCandidates(QStringList names, bool ignoreReadyAt) override {
        Q_UNUSED(names);
        Q_UNUSED(ignoreReadyAt);
        co_return;
    }
    QCoro::Task<QString> playTestSound() override { co_return QStringLiteral("Played OK"); }
};

SoundOutput* installedOutput = nullptr;
QDateTime soundsReadyAt;
bool nextPassSilent = false;

// The journal is folded into the file at the first change once it holds this many lines, or
// once this long has passed since the last fold.
constexpr int kFoldAfterLines = 2000;
constexpr std::chrono::seconds kFoldGap{60};

int homeGenerations = 0;

// The engine's memory and where its records are kept, for the life of the process. The memory
// lives on the UI loop; the files are written by one writer thread, in the order the changes
// were made, from copies of the records that nothing changes after they are handed over.
struct EngineHome {
    explicit EngineHome(QString recordPath)
        : file(std::move(recordPath))
        , generation(++homeGenerations) {
        writer.setMaxThreadCount(1);
        // What waits for its turn is written before the program ends.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &lifetime, [this] { finish(); });
    }

    ~EngineHome() { writer.waitForDone(); }

    // Hands the records changed since the last call to the writer; the future is done once they
    // are on disk (or could not be written, which leaves the memory authoritative).
    QFuture<void> persist() {
        if (!engine.hasChanges())
            return done();
        if (file.path().isEmpty()) {
            engine.takeChanged();
            return done();
        }
        if (!sinceFold.isValid() || linesSinceFold >= kFoldAfterLines ||
            sinceFold.elapsed() >= Timing::scaled(kFoldGap).count())
            return fold();
        QList<std::pair<qint64, ConvTone>> records = engine.takeChanged();
        linesSinceFold += static_cast<int>(records.size());
        return QtConcurrent::run(&writer, [records = std::move(records), file = file, killed = killed] {
            if (!killed->load())
                file.append(records);
        });
    }

    // A future that is done, made once: every poll with nothing to write asks for one, and a
    // new one would cost its shared state each time.
    static QFuture<void> done() {
        static const QFuture<void> ready = QtFuture::makeReadyFuture();
        return ready;
    }

    // Writes all records into the file and empties the journal, leaving out the records that may
    // be forgotten; the memory forgets them too once that is done.
    QFuture<void> fold() {
        engine.takeChanged();
        linesSinceFold = 0;
        sinceFold.start();
        QFuture<QList<std::pair<qint64, ConvTone>>> folded = QtConcurrent::run(
            &writer,
            [snapshot = engine.snapshot(), file = file, killed = killed,
             now = QDateTime::currentDateTimeUtc()]() -> QList<std::pair<qint64, ConvTone>> {
                if (killed->load())
                    return {};
                QList<std::pair<qint64, ConvTone>> gone = AlertEngine::forgettable(snapshot, now);
                QHash<qint64, ConvTone> known = snapshot.known;
                QList<qint64> order = snapshot.order;
                if (!gone.isEmpty()) {
                    for (const auto& record : std::as_const(gone))
                        known.remove(record.first);
                    order.removeIf([&known](qint64 id) { return !known.contains(id); });
                }
                if (!file.fold(AlertEngine::recordsJson(known, order)))
                    return {};
                return gone;
            });
        startDetached(forgetWhenFolded(folded, generation));
        return QFuture<void>(folded);
    }

    static QCoro::Task<void> forgetWhenFolded(QFuture<QList<std::pair<qint64, ConvTone>>> folded,
                                              int generation);

    // As the program ends: everything goes into the file (less what may be forgotten), and the
    // writer finishes.
    void finish() {
        if (!file.path().isEmpty() && recordsLoaded)
            fold();
        writer.waitForDone();
    }

    // As a kill: nothing more is written, whatever was handed over but not yet written.
    void kill() {
        killed->store(true);
        writer.waitForDone();
    }

    AlertEngine engine;
    AlertRecordFile file;
    const int generation;
    QThreadPool writer;
    std::shared_ptr<std::atomic<bool>> killed = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer sinceFold;
    int linesSinceFold = 0;
    QObject lifetime;
    bool recordsLoaded = false;
};

std::function<void(const AlertEngine::Decision&)>& decisionObserver() {
    static std::function<void(const AlertEngine::Decision&)> observer;
    return observer;
}

std::unique_ptr<EngineHome>& homeSlot() {
    static std::unique_ptr<EngineHome> home;
    return home;
}

QCoro::Task<void> EngineHome::forgetWhenFolded(QFuture<QList<std::pair<qint64, ConvTone>>> folded,
                                               int generation) {
    const QList<std::pair<qint64, ConvTone>> gone = co_await folded;
    if (!gone.isEmpty() && homeSlot() && homeSlot()->generation == generation)
        homeSlot()->engine.forget(gone);
}

// The records of earlier runs, read on first use; a store that cannot be read leaves the
// engine empty rather than stopping it. Runs in one step, like the claims.
EngineHome& home() {
    std::unique_ptr<EngineHome>& slot = homeSlot();
    if (!slot) {
        slot = std::make_unique<EngineHome>(AlertRecordFile::defaultPath());
        slot->engine.observer = decisionObserver();
    }
    if (!slot->recordsLoaded) {
        slot->recordsLoaded = true;
        const AlertRecordFile::Loaded loaded = slot->file.load();
        slot->engine.loadRecords(loaded.records);
        slot->engine.takeChanged();
        if (loaded.fromPreferences && slot->file.save(slot->engine.recordsJson()))
            slot->file.forgetPreferencesCopy();
    }
    return *slot;
}

AlertEngine& engine() {
    return home().engine;
}

// Whether the engine that made a decision is still the one in charge: after a kill (a test
// hook) the old one plays nothing more.
bool stillCurrent(int generation) {
    return homeSlot() && homeSlot()->generation == generation;
}

QCoro::Task<void> playFirstOf(QStringList names) {
    try {
        co_await AgentSounds::soundOutput().playCandidates(std::move(names));
    } catch (...) {
        // A claimed alert whose sound failed is not retried: it would arrive late and confuse.
    }
}

} // namespace

void AgentSounds::setSoundOutput(SoundOutput* output) {
    installedOutput = output;
}

SoundOutput& AgentSounds::soundOutput() {
    static SilentOutput silent;
    return installedOutput ? *installedOutput : silent;
}

void AgentSounds::setDecisionObserver(std::function<void(const AlertEngine::Decision&)> observer) {
    decisionObserver() = std::move(observer);
    if (homeSlot())
        homeSlot()->engine.observer = decisionObserver();
}

QDateTime AgentSounds::readyAt() {
    return soundsReadyAt;
}

void AgentSounds::setReadyAt(QDateTime moment) {
    soundsReadyAt = std::move(moment);
}

void AgentSounds::setNextPassSuppressed(bool suppressed) {
    nextPassSilent = suppressed;
}

bool AgentSounds::nextPassSuppressed() {
    return nextPassSilent;
}

void AgentSounds::restartForTests(const QString& recordFilePath) {
    // As when the program quits: what waits to be written is written first.
    if (homeSlot())
        homeSlot()->finish();
    homeSlot() = std::make_unique<EngineHome>(recordFilePath);
    homeSlot()->engine.observer = decisionObserver();
    nextPassSilent = false;
}

void AgentSounds::killForTests(const QString& recordFilePath) {
    if (homeSlot())
        homeSlot()->kill();
    homeSlot() = std::make_unique<EngineHome>(recordFilePath);
    homeSlot()->engine.observer = decisionObserver();
    nextPassSilent = false;
}

void AgentSounds::waitForWritesForTests() {
    if (homeSlot())
        homeSlot()->writer.waitForDone();
}

void AgentSounds::startSession() {
    engine().startSession();
}

QCoro::Task<void> AgentSounds::init() {
    co_await soundOutput().init();
}

QCoro::Task<AlertOutcome> AgentSounds::notifyFromConversations(QJsonArray conversations) {
    EngineHome& current = home();
    const int generation = current.generation;
    // Every pass consumes the one-shot silence, the first one included.
    const bool suppressed = nextPassSilent;
    nextPassSilent = false;
    const AlertEngine::Pass pass = current.engine.takeListPass(conversations, suppressed);
    QFuture<void> written = current.persist();
    const bool alerted = pass.outcome.playNew || pass.outcome.playIncoming || pass.beeps > 0;
    if (alerted) {
        // On disk before the sound starts: neither a crash nor a kill can make it play again.
        co_await written;
        if (!stillCurrent(generation))
            co_return AlertOutcome{};
    }
    if (pass.soundPass) {
        // At most one beep per pass, and never together with "incoming chat".
        if (pass.outcome.playNew)
            co_await playNewVisitor();
        if (!stillCurrent(generation))
            co_return AlertOutcome{};
        if (pass.outcome.playIncoming)
            co_await playIncomingChat();
        else if (pass.beeps > 0)
            co_await playBeep();
    }
    co_return pass.outcome;
}

QCoro::Task<void> AgentSounds::playIncomingMessage(qint64 conversationId, QList<qint64> visitorMessageIds,
                                                   qint64 messageCount) {
    EngineHome& current = home();
    const int generation = current.generation;
    const AlertEngine::ViewAlert alert =
        current.engine.takeViewMessages(conversationId, visitorMessageIds, messageCount);
    QFuture<void> written = current.persist();
    if (alert != AlertEngine::ViewAlert::None) {
        co_await written;
        if (!stillCurrent(generation))
            co_return;
    }
    if (alert == AlertEngine::ViewAlert::IncomingChat)
        co_await playIncomingChat();
    else if (alert == AlertEngine::ViewAlert::Beep)
        co_await playBeep();
}

QCoro::Task<bool> AgentSounds::playBeepForMessage(qint64 conversationId, qint64 messageId) {
    // Consumed even while muted, so that turning the sound on does not replay it.
    if (!engine().claimBeepForMessage(conversationId, messageId) || !SettingsStore::instance().beepEnabled())
        co_return false;
    co_await playBeep();
    co_return true;
}

QCoro::Task<void> AgentSounds::bumpVisitorWatermark(qint64 conversationId, qint64 messageId) {
    home().engine.bumpVisitorWatermark(conversationId, messageId);
    home().persist();
    co_return;
}

QCoro::Task<void> AgentSounds::playNewVisitor() {
    if (!SettingsStore::instance().allowVisitor())
        co_return;
    co_await playFirstOf({QStringLiteral("sounds/newvisitor.wav"), QStringLiteral("sounds/newvisitor.mp3"),
                          QStringLiteral("sounds/message-beep.mp3")});
}

QCoro::Task<void> AgentSounds::playIncomingChat() {
    if (!SettingsStore::instance().allowVisitor())
        co_return;
    co_await playFirstOf({QStringLiteral("sounds/incomingchat.wav"),
                          QStringLiteral("sounds/incomingchat.mp3"),
                          QStringLiteral("sounds/message-beep.mp3")});
}

QCoro::Task<void> AgentSounds::playBeep() {
    if (!SettingsStore::instance().beepEnabled())
        co_return;
    co_await playFirstOf({QStringLiteral("sounds/message-beep.mp3")});
}

QCoro::Task<QString> AgentSounds::playTestSound() {
    co_return co_await soundOutput().playTestSound();
}

} // namespace tamsorel
