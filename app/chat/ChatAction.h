#pragma once

#include <QString>

namespace tamsorel {

// The chat actions menu's choices for one conversation.
enum class ChatAction { Details, Close, Reopen, Delete, Ban };

// "details", "close", "reopen", "delete" or "ban": the menu item's data, and for close, reopen
// and ban the last part of the service's path.
inline QString chatActionName(ChatAction action) {
    switch (action) {
    case ChatAction::Details:
        return QStringLiteral("details");
    case ChatAction::Close:
        return QStringLiteral("close");
    case ChatAction::Reopen:
        return QStringLiteral("reopen");
    case ChatAction::Delete:
        return QStringLiteral("delete");
    case ChatAction::Ban:
        return QStringLiteral("ban");
    }
    return {};
}

} // namespace tamsorel
