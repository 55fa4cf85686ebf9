#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace tamsorel {

class ClipboardSource;

// Where the tests of the chat screens stand in for what lies outside them. The program leaves
// every hook empty, and the screens then use the alert engine and the system clipboard.
struct ChatTestSeam {
    // Hears the new visitor messages an open conversation's poll finds, with the conversation's
    // message count of the same answer.
    static inline std::function<QCoro::Task<void>(qint64 conversationId, QList<qint64> visitorMessageIds,
                                                  qint64 messageCount)>
        incomingAlert;
    // Where pastes come from.
    static inline std::function<std::shared_ptr<ClipboardSource>()> clipboard;

    // Empties every hook.
    static void reset() {
        incomingAlert = nullptr;
        clipboard = nullptr;
    }
};

} // namespace tamsorel
