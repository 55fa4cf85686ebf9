#include "alerts/AgentSounds.h"

namespace tamsorel {

QCoro::Task<void> AgentSounds::init() {
    co_return;
}

QCoro::Task<AlertOutcome> AgentSounds::notifyFromConversations(QJsonArray conversations) {
    Q_UNUSED(conversations);
    // Every pass consumes the one-shot silence, the first one included.
    suppressNextPass = false;
    co_return AlertOutcome{};
}

} // namespace tamsorel
