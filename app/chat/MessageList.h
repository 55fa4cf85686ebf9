#pragma once

#include <QColor>
#include <QJsonArray>
#include <QListView>
#include <QString>

namespace tamsorel {

// What the message list reads from the conversation at each redraw besides the messages.
struct MessageListContext {
    QString visitorName;
    QString flagUrl;
    QColor visitorColor;
    // The agent's own picture, used for agent messages without a `user_avatar`.
    QString agentAvatar;

    bool operator==(const MessageListContext&) const = default;
};

// The conversation's messages, oldest at the top: a list view over a message model with a
// painting delegate. A list that brings nothing new changes nothing on screen.
class MessageList : public QListView {
    Q_OBJECT
public:
    explicit MessageList(QWidget* parent = nullptr);

    void setMessages(const QJsonArray& messages, const MessageListContext& context);
    // Jumps to the newest message.
    void scrollToBottom();
};

} // namespace tamsorel
