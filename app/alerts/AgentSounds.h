#pragma once

#include "alerts/AlertEngine.h"
#include "alerts/AlertOutcome.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <functional>

namespace tamsorel {

class SoundOutput;

// The alert engine: decides which sounds the agent hears and which desktop alert the home shell
// shows, from two inputs that often report the same visitor message within a second (the inbox
// poll and the open conversation's poll). A new visitor is announced once, a visitor's first
// text once, and every later visitor message beeps once. Static members only: one engine per
// process, whose records survive restarts so that a restart replays nothing.
class AgentSounds {
public:
    // Sounds asked for before this moment wait for it; the home shell sets it to now + 2 s.
    // Invalid until someone sets it.
    static QDateTime readyAt();
    static void setReadyAt(QDateTime moment);
    // The next list pass records silently; asked for when the agent picks a status filter.
    static void setNextPassSuppressed(bool suppressed);
    static bool nextPassSuppressed();

    // One-time set-up of the sound engine; safe to start any number of times. Never raises.
    static QCoro::Task<void> init();

    // A session starts (the home screen after start-up or a sign-in): its first list pass only
    // records, whatever arrived since the last session looked.
    static void startSession();

    // Looks at a freshly loaded conversation list (elements as the service sent them) and
    // completes once the sounds it chose have played. The first pass of a process only records.
    static QCoro::Task<AlertOutcome> notifyFromConversations(QJsonArray conversations);

    // An open conversation's own poll found new visitor messages (ids above 0); completes once
    // the sound it chose, if any, has played. `messageCount` is the conversation's message count
    // in the same answer (0 when unknown).
    static QCoro::Task<void> playIncomingMessage(qint64 conversationId, QList<qint64> visitorMessageIds,
                                                 qint64 messageCount = 0);

    // One beep for one visitor message unless it already had one (by id; without an id, by the
    // conversation's time window). True when a beep played.
    static QCoro::Task<bool> playBeepForMessage(qint64 conversationId, qint64 messageId);
    // The conversation has seen this visitor message: the next list pass treats it as old.
    static QCoro::Task<void> bumpVisitorWatermark(qint64 conversationId, qint64 messageId);

    // One sound each, silent while the master sound switch is off; completes when it has ended.
    // A sound that cannot play is given up, never retried or reported.
    static QCoro::Task<void> playNewVisitor();
    static QCoro::Task<void> playIncomingChat();
    static QCoro::Task<void> playBeep();

    // The settings screen's speaker check; returns the text to show. Never raises.
    static QCoro::Task<QString> playTestSound();

    // The sound output used from now on; not owned, and `nullptr` restores the silent default.
    static void setSoundOutput(SoundOutput* output);
    static SoundOutput& soundOutput();

    // Hears every decision of the engine, for checks from outside; empty for none.
    static void setDecisionObserver(std::function<void(const AlertEngine::Decision&)> observer);

    // Test hook: writes the records that wait for their turn, as a quitting process does, then
    // forgets everything in memory, as a new process would, and keeps the records in
    // `recordFilePath` from now on.
    static void restartForTests(const QString& recordFilePath);
    // Test hook: as a kill of the process. Nothing more is written (what was on disk stays), the
    // engine plays nothing more, and a new one keeps the records in `recordFilePath`.
    static void killForTests(const QString& recordFilePath);
    // Test hook: returns once everything handed to the writer is on disk.
    static void waitForWritesForTests();
};

} // namespace tamsorel
