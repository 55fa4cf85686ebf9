#pragma once

#include "chat/ChatPaneInputs.h"

#include <QWidget>
#include <functional>

namespace tamsorel {

class ChatPane;

// The narrow layout's full page for one conversation: nothing but the conversation view, whose
// header carries the back button. `onClosed` runs once when the agent leaves the page.
class ChatPage : public QWidget {
    Q_OBJECT
public:
    ChatPage(ChatPaneInputs inputs, std::function<void()> onClosed, QWidget* parent = nullptr);

    void close();
    ChatPane* pane() const { return chatPane; }

private:
    std::function<void()> onClosed;
    ChatPane* chatPane = nullptr;
};

} // namespace tamsorel
