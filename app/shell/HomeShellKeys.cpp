/*
 * Turns key presses in the shell's window into actions on the inbox, the open conversation and the
 * settings tab. Each key sequence in the shortcut table gets its own QShortcut, and they all lead
 * to run(), which returns whether the command had something to act on. Inbox commands first switch
 * back to the inbox tab, which can rebuild the widgets, while conversation commands work on the
 * pane that activePane() finds. A conversation open as a full page blocks the inbox commands and
 * the settings.
 */
#include "chat/ChatPane.h"
#include "chat/composer/ChatComposer.h"
#include "inbox/InboxFormat.h"
#include "inbox/InboxList.h"
#include "platform/Async.h"
#include "shell/ChatPage.h"
#include "shell/HomeShell.h"
#include "shell/ShortcutHelp.h"

#include <QShortcut>

namespace tamsorel {

void HomeShell::installShortcuts() {
    for (const shortcuts::Entry& entry : shortcuts::table()) {
        for (const QKeySequence& key : entry.keys) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            // The command is copied into the lambda because the entry reference ends with the
            // loop, while the shortcut lives on as a child of the shell.
            connect(shortcut, &QShortcut::activated, this, [this, command = entry.command] { run(command); });
        }
    }
}

ChatPane* HomeShell::activePane() const {
    if (chatPage)
        return chatPage->pane();
    // The cast gives null when EmptyChat stands in the slot or no area is built.
    return qobject_cast<ChatPane*>(conversationArea);
}

bool HomeShell::focusComposer(const QString& text) {
    ChatPane* pane = activePane();
    ChatComposer* composer = pane ? pane->findChild<ChatComposer*>() : nullptr;
    // Visibility is measured against the pane, so a composer that exists but is hidden inside it
    // is refused.
    if (!composer || !composer->isVisibleTo(pane))
        return false;
    return composer->appendTypedText(text);
}

bool HomeShell::run(shortcuts::Command command) {
    using shortcuts::Command;
    if (command == Command::Help) {
        if (help->isVisible())
            help->dismiss();
        else
            help->open();
        return true;
    }
    // Any other command closes the help, even one that then finds nothing to act on.
    help->dismiss();
    ChatPane* pane = activePane();
    // The inbox's commands: the list comes back first where the settings stood in its place.
    const auto toInbox = [this] {
        if (chatPage)
            return false;
        if (currentTab != 0)
            setTab(0);
        // setTab rebuilds the body before it returns, so coming from the settings this already
        // sees the new inbox.
        return inbox != nullptr;
    };
    const auto filterTo = [this, &toInbox](const char* filter) {
        if (!toInbox())
            return false;
        onFilter(QString::fromLatin1(filter));
        return true;
    };
    switch (command) {
    case Command::NextConversation:
        return toInbox() && inbox->step(1);
    case Command::PreviousConversation:
        return toInbox() && inbox->step(-1);
    case Command::FocusComposer:
        return focusComposer();
    case Command::FilterOpen:
        return filterTo(inbox::kFilterOpen);
    case Command::FilterClosed:
        return filterTo(inbox::kFilterClosed);
    case Command::FilterAll:
        return filterTo(inbox::kFilterAll);
    case Command::Search:
        if (!toInbox())
            return false;
        inbox->openSearch();
        return true;
    case Command::Refresh:
        // Not silent: if a reload is already running, one more follows it instead of this request
        // being dropped.
        startDetached(refresh());
        if (pane)
            startDetached(pane->load(true));
        return true;
    case Command::Join:
        if (!pane || pane->isAssigned() || pane->status() != QLatin1String("open"))
            return false;
        startDetached(pane->join());
        return true;
    case Command::VisitorDetails:
        if (!pane)
            return false;
        pane->onMenuChoice(ChatAction::Details);
        return true;
    case Command::CloseChat:
        if (!pane || pane->status() != QLatin1String("open"))
            return false;
        pane->onMenuChoice(ChatAction::Close);
        return true;
    case Command::Settings:
        if (chatPage)
            return false;
        setTab(1);
        return true;
    case Command::Help:
        break;
    }
    return false;
}

} // namespace tamsorel
