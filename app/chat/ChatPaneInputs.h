#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace tamsorel {

// What the home shell hands to the conversation view. The view is keyed by `conversationId`:
// another id gets a fresh view.
struct ChatPaneInputs {
    qint64 conversationId = 0;
    QString fallbackTitle;
    std::optional<QJsonObject> initialConversation;
    bool fullScreen = false;
    QString agentAvatarUrl;
    // The signed-in agent's name: the agent's messages show its initial, as the rail does.
    QString agentName;
    // Called after the view has told the service the last message read; none on a full page.
    std::function<void()> onRead;
    // Closes the page the view fills (the narrow layout's full page); none beside the inbox.
    std::function<void()> closePage;
    // The conversation is gone from the service: the shell lets go of its selection.
    std::function<void(qint64 id)> onDeleted;
};

} // namespace tamsorel
