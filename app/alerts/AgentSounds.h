#pragma once

#include "alerts/AlertOutcome.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QList>

namespace tamsorel {

class SoundOutput;

// The alert engine and its sound playback, as the shell sees it: static members only, one
// engine per process.
//
// For now the engine decides nothing: every pass answers "no alert" and `init` has nothing to
// set up. The decisions, the claims and the playback chain fill these same members in.
class AgentSounds {
public:
    // Sounds asked for before this moment wait for it; the home shell sets it to now + 2 s.
    static inline QDateTime readyAt;
    // The next list pass records silently; set when the agent picks a status filter.
    static inline bool suppressNextPass = false;

    // One-time set-up of the sound engine; safe to start any number of times. Never raises.
    static QCoro::Task<void> init();

    // Looks at a freshly loaded conversation list (elements as the service sent them) and
    // completes once the sounds it chose have played.
    static QCoro::Task<AlertOutcome> notifyFromConversations(QJsonArray conversations);

    // An open conversation's own poll found new visitor messages (ids above 0); completes once
    // the sound it chose, if any, has played.
    static QCoro::Task<void> playIncomingMessage(qint64 conversationId, QList<qint64> visitorMessageIds);

    // The settings screen's speaker check; returns the text to show. Never raises.
    static QCoro::Task<QString> playTestSound();

    // The sound output used from now on; not owned, and `nullptr` restores the silent default.
    static void setSoundOutput(SoundOutput* output);
    static SoundOutput& soundOutput();
};

} // namespace tamsorel
