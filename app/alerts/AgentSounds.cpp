#include "alerts/AgentSounds.h"

#include "alerts/SoundOutput.h"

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

} // namespace

void AgentSounds::setSoundOutput(SoundOutput* output) {
    installedOutput = output;
}

SoundOutput& AgentSounds::soundOutput() {
    static SilentOutput silent;
    return installedOutput ? *installedOutput : silent;
}

QCoro::Task<void> AgentSounds::init() {
    co_await soundOutput().init();
}

QCoro::Task<AlertOutcome> AgentSounds::notifyFromConversations(QJsonArray conversations) {
    Q_UNUSED(conversations);
    // Every pass consumes the one-shot silence, the first one included.
    suppressNextPass = false;
    co_return AlertOutcome{};
}

QCoro::Task<void> AgentSounds::playIncomingMessage(qint64 conversationId, QList<qint64> visitorMessageIds) {
    Q_UNUSED(conversationId);
    Q_UNUSED(visitorMessageIds);
    co_return;
}

QCoro::Task<QString> AgentSounds::playTestSound() {
    co_return co_await soundOutput().playTestSound();
}

} // namespace tamsorel
