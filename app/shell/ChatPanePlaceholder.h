#pragma once

#include "shell/ScreenInputs.h"

#include <QWidget>
#include <functional>

namespace tamsorel {

// Stands where the conversation view goes: it takes the view's inputs and shows the
// conversation's title over the empty conversation area.
class ChatPanePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ChatPanePlaceholder(ChatPaneInputs inputs, QWidget* parent = nullptr);

    const ChatPaneInputs& currentInputs() const { return inputs; }

private:
    ChatPaneInputs inputs;
};

// The narrow layout's full page for one conversation: a back button and the pane. `onClosed`
// runs when the agent leaves the page.
class ChatPage : public QWidget {
    Q_OBJECT
public:
    ChatPage(ChatPaneInputs inputs, std::function<void()> onClosed, QWidget* parent = nullptr);

    void close();

private:
    std::function<void()> onClosed;
};

} // namespace tamsorel
