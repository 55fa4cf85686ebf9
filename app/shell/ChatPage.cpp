/*
 * Wraps a conversation pane in a page of its own and routes the pane's closePage callback to
 * close().
 */
#include "shell/ChatPage.h"

#include "chat/ChatPane.h"

#include <QVBoxLayout>

namespace tamsorel {

ChatPage::ChatPage(ChatPaneInputs inputs, std::function<void()> onClosed, QWidget* parent)
    : QWidget(parent)
    , onClosed(std::move(onClosed)) {
    setObjectName(QStringLiteral("chatPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    inputs.fullScreen = true;
    inputs.onRead = nullptr;
    inputs.closePage = [this] { close(); };
    chatPane = new ChatPane(std::move(inputs), this);
    layout->addWidget(chatPane);
}

void ChatPage::close() {
    // Emptying onClosed before the call means that a second or nested close() finds nothing to
    // run.
    if (auto done = std::exchange(onClosed, nullptr))
        done();
}

} // namespace tamsorel
