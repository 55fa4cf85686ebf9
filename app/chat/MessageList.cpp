#include "chat/MessageList.h"

#include <QJsonObject>
#include <QScrollBar>
#include <QStringListModel>

namespace tamsorel {

// A plain text stand-in until the painted bubbles arrive: one line per message body.
MessageList::MessageList(QWidget* parent)
    : QListView(parent) {
    setModel(new QStringListModel(this));
}

void MessageList::setMessages(const QJsonArray& messages, const MessageListContext& context) {
    Q_UNUSED(context);
    QStringList lines;
    lines.reserve(messages.size());
    for (const auto& value : messages)
        lines << value.toObject().value(QLatin1String("body")).toString();
    auto* texts = static_cast<QStringListModel*>(model());
    if (texts->stringList() != lines)
        texts->setStringList(lines);
}

void MessageList::scrollToBottom() {
    QListView::scrollToBottom();
}

} // namespace tamsorel
