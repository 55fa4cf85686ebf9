#pragma once

#include <QString>
#include <optional>

namespace tamsorel {

// The result of one pass of the alert engine over a conversation list. `title` and `body` are
// present exactly when a sound was chosen; the home shell then shows a desktop alert with them.
struct AlertOutcome {
    std::optional<QString> title;
    std::optional<QString> body;
    bool playIncoming = false;
    bool playNew = false;
    // The conversation whose alert chose the texts: a click on the desktop alert opens it.
    std::optional<qint64> conversationId;
};

} // namespace tamsorel
