#include "alerts/AgentSounds.h"

#include "alerts/AlertEngine.h"
#include "alerts/AlertRecordFile.h"
#include "alerts/SettingsStore.h"
#include "alerts/SoundOutput.h"
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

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

// Records that change again and again (a busy inbox changes some on every poll) are written
// at most this often; a first change after a quiet spell is written at once.
constexpr std::chrono::seconds kWriteGap{2};

// The engine's memory and where its records are kept, for the life of the process.
struct EngineHome {
    explicit EngineHome(QString recordPath)
        : file(std::move(recordPath)) {
        writeTimer.setSingleShot(true);
        QObject::connect(&writeTimer, &QTimer::timeout, [this] { write(); });
        // What waits for its turn is written before the program ends.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &writeTimer, [this] { write(); });
    }

    // Writes the records when something changed since the last write. A failed write leaves
    // the memory authoritative and is tried again at the next chance.
    void write() {
        writeTimer.stop();
        if (!engine.takeChanged())
            return;
        if (!file.save(engine.recordsJson()))
            engine.markChanged();
        sinceWrite.start();
    }

    // Writes now, or once the gap since the last write has passed.
    void writeSoon() {
        if (!engine.hasChanges() || writeTimer.isActive())
            return;
        const qint64 gap = Timing::scaled(kWriteGap).count();
        const qint64 waited = sinceWrite.isValid() ? sinceWrite.elapsed() : gap;
        if (waited >= gap)
            write();
        else
            writeTimer.start(static_cast<int>(gap - waited));
    }

    AlertEngine engine;
    AlertRecordFile file;
    QTimer writeTimer;
    QElapsedTimer sinceWrite;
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

// The records of earlier runs, read on first use; a store that cannot be read leaves the
// engine empty rather than stopping it. Runs in one step, like the claims.
AlertEngine& engine() {
    std::unique_ptr<EngineHome>& home = homeSlot();
    if (!home) {
        home = std::make_unique<EngineHome>(AlertRecordFile::defaultPath());
        home->engine.observer = decisionObserver();
    }
    if (!home->recordsLoaded) {
        home->recordsLoaded = true;
        const AlertRecordFile::Loaded loaded = home->file.load();
        home->engine.loadRecords(loaded.records);
        home->engine.takeChanged();
        if (loaded.fromPreferences && home->file.save(home->engine.recordsJson()))
            home->file.forgetPreferencesCopy();
    }
    return home->engine;
}

void persist() {
    homeSlot()->writeSoon();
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

void AgentSounds::restartForTests(const QString& recordFilePath) {
    // As when the program quits: what waits to be written is written first.
    if (homeSlot())
        homeSlot()->write();
    homeSlot() = std::make_unique<EngineHome>(recordFilePath);
    homeSlot()->engine.observer = decisionObserver();
    suppressNextPass = false;
}

void AgentSounds::startSession() {
    engine().startSession();
}

QCoro::Task<void> AgentSounds::init() {
    co_await soundOutput().init();
}

QCoro::Task<AlertOutcome> AgentSounds::notifyFromConversations(QJsonArray conversations) {
    AlertEngine& alerts = engine();
    // Every pass consumes the one-shot silence, the first one included.
    const bool suppressed = suppressNextPass;
    suppressNextPass = false;
    const AlertEngine::Pass pass = alerts.takeListPass(conversations, suppressed);
    persist();
    if (pass.soundPass) {
        // At most one beep per pass, and never together with "incoming chat".
        if (pass.outcome.playNew)
            co_await playNewVisitor();
        if (pass.outcome.playIncoming)
            co_await playIncomingChat();
        else if (pass.beeps > 0)
            co_await playBeep();
    }
    co_return pass.outcome;
}

QCoro::Task<void> AgentSounds::playIncomingMessage(qint64 conversationId, QList<qint64> visitorMessageIds,
                                                   qint64 messageCount) {
    const AlertEngine::ViewAlert alert =
        engine().takeViewMessages(conversationId, visitorMessageIds, messageCount);
    persist();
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
    engine().bumpVisitorWatermark(conversationId, messageId);
    persist();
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
