#pragma once

#include "chat/ChatPaneInputs.h"
#include "inbox/InboxInputs.h"
#include "settings/MorePageInputs.h"
#include "shell/HomeState.h"
#include "shell/Shortcuts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QStackedLayout;

namespace tamsorel {

class BottomNavBar;
class ChatPage;
class ChatPane;
class IconRail;
class InboxList;
class MorePage;
class ShortcutHelp;
class UnreadBadge;

// The signed-in agent's home: polls the counters and the conversation list, and arranges the
// inbox, the open conversation and the settings screen. Wide windows get the icon rail and the
// conversation beside the list; narrow ones one page at a time over a bottom navigation bar.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // Completes when the local sign-out is done.
        std::function<QCoro::Task<void>()> onLogout;
        std::optional<QJsonObject> user;
        std::function<void(std::optional<QJsonObject>)> onUserChanged;
        // The service no longer accepts the token: sign out locally and tell the agent why.
        std::function<QCoro::Task<void>()> onSessionEnded;
    };

    static constexpr std::chrono::milliseconds kPollPeriod{900};
    // Sounds wait this long after the shell opens, so a start-up does not greet with a burst.
    static constexpr std::chrono::milliseconds kSoundHoldBack{2000};
    static constexpr std::chrono::milliseconds kKeepAliveDelay{600};
    // Polls that fail in a row, for reasons other than a refused token, before the list says
    // that the service cannot be reached.
    static constexpr int kFailuresBeforeNotice = 3;
    static constexpr int kWideMinWidth = 900;
    static constexpr int kInboxWidth = 340;

    explicit HomeShell(Inputs inputs, QWidget* parent = nullptr);
    ~HomeShell() override;

    void setUser(std::optional<QJsonObject> user);

    // Reloads counters and list. A silent call while one runs is dropped; any other call while
    // one runs completes at once and leaves one more reload to run as soon as the running one
    // ends (the running one's answer may predate what made the caller ask).
    QCoro::Task<void> refresh(bool silent = false);
    void onFilter(QString filter);
    void setTab(int tab);
    // Shows a conversation beside the list (wide layout) and marks it read in the list.
    void openConversation(const QJsonObject& record);
    // The inbox's bulk "close" or "delete", applied to list and counters before the service has it.
    void applyBulkLocal(const QString& action, const QList<qint64>& ids);
    // Signs out on this device at once; the service hears about it in the background.
    QCoro::Task<void> logout();

    int tab() const { return currentTab; }
    QString filter() const { return currentFilter; }
    QJsonObject stats() const { return currentStats; }
    QJsonArray conversations() const { return list; }
    bool isLoading() const { return loading; }
    bool isRefreshing() const { return refreshing; }
    // Polls have failed often enough (or the first load failed) for the list to say so.
    bool isUnreachable() const;
    std::optional<qint64> selectedId() const { return selected; }
    std::optional<QJsonObject> selectedConversation() const { return selectedRecord; }
    bool isWide() const { return width() >= kWideMinWidth; }

    // Runs one command of the keyboard's shortcut table; false when it had nothing to act on.
    bool run(shortcuts::Command command);
    // The conversation on screen, beside the list or as a full page.
    ChatPane* activePane() const;
    // Puts the focus in the open conversation's composer and types `text` there; false when
    // no composer is on screen.
    bool focusComposer(const QString& text = {});
    ShortcutHelp* shortcutHelp() const { return help; }
    UnreadBadge* unreadBadge() const { return badge; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void apply();
    void rebuild();
    void rebuildConversationArea();
    QWidget* makeInbox();
    InboxInputs inboxInputs() const;
    InboxCallbacks inboxCallbacks();
    ChatPaneInputs chatInputs(qint64 id, const QJsonObject& record);
    MorePageInputs moreInputs();
    void open(const QJsonObject& record);
    void openPage(const QJsonObject& record);
    void onRead();
    void onConversationDeleted(qint64 id);
    void onApplicationState(Qt::ApplicationState state);
    // What is on screen may be old: the list and the open conversation reload now rather than
    // at their next tick. After a change of network, reads still waiting are given up first.
    void resync(bool silentList, bool networkChanged);
    // One reload; false when the shell went away during it.
    QCoro::Task<bool> reloadOnce(bool silent);
    // A local change that an answer already on its way does not know about.
    void invalidate();
    QCoro::Task<void> endSession();
    // A click on a desktop alert: the window comes to the front with that conversation open.
    void onAlertClicked(qint64 conversationId);
    void installShortcuts();
    void showWindow();

    Inputs inputs;

    // State.
    int currentTab = 0;
    QString currentFilter = QStringLiteral("open");
    QJsonObject currentStats;
    QJsonArray list;
    bool loading = true;
    bool refreshing = false;
    // Counts the local changes: an answer that began under another count is stale.
    quint64 generation = 0;
    // A reload was asked for, or an answer was dropped, while one ran: one more runs after it.
    bool followUp = false;
    int failedPolls = 0;
    // The current filter's list has arrived at least once.
    bool listLoaded = false;
    bool signingOut = false;
    std::optional<qint64> selected;
    std::optional<QJsonObject> selectedRecord;
    QTimer pollTimer;
    bool shownOnce = false;
    bool soundsLoading = false;
    Qt::ApplicationState lastApplicationState;

    // What is on screen, rebuilt when the layout or the tab changes.
    QStackedLayout* pages = nullptr;
    QWidget* body = nullptr;
    std::optional<bool> builtWide;
    int builtTab = -1;
    IconRail* rail = nullptr;
    BottomNavBar* navBar = nullptr;
    InboxList* inbox = nullptr;
    MorePage* more = nullptr;
    QWidget* conversationSlot = nullptr;
    QWidget* conversationArea = nullptr;
    std::optional<qint64> shownConversation;
    QPointer<ChatPage> chatPage;
    ShortcutHelp* help = nullptr;
    UnreadBadge* badge = nullptr;
    home::UnreadCounter unreadCounter;
};

} // namespace tamsorel
