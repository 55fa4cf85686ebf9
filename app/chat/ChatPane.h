#pragma once

#include "chat/ChatAction.h"
#include "chat/ChatPaneInputs.h"
#include "chat/messages/MessageList.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tamsorel {

class ChatHeader;
class ProgressLine;

// One conversation: the header with the visitor and the chat actions, the message list, and at
// the bottom the composer or the "JOIN" bar. It loads the conversation at once and then every
// 500 ms, one request at a time; keeps the messages still uploading from this device at the end
// of the list (with the ones that failed, from the conversation's `Outbox`); tells the service
// what was read; and runs join and the chat actions.
//
// Keyed by the conversation id: the shell makes a new pane for another conversation. The two
// caches are class-wide and outlive every pane, so a conversation opened before shows its last
// known messages at once.
class ChatPane : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollPeriod{500};

    // What the panes keep of the conversations they showed; one for the process.
    struct Memory {
        // Conversation id to the last message list the service sent (service messages only) and
        // to the last conversation record. Removed on close or delete from a pane; never evicted
        // else.
        QHash<qint64, QJsonArray> messages;
        QHash<qint64, QJsonObject> conversations;
        // Conversation id to where the agent left its message list, taken when its pane is hidden.
        QHash<qint64, MessageList::Place> places;
    };
    static Memory& memory();

    explicit ChatPane(ChatPaneInputs inputs, QWidget* parent = nullptr);
    ~ChatPane() override;

    // Fetches the conversation and shows it; never fails to its caller. A call while one runs
    // is dropped. Silent loads (the poll) raise the incoming-message alert and keep the scroll
    // position unless the list grew.
    QCoro::Task<void> load(bool silent = false);
    // Copies of the messages from this device whose upload is still running.
    QJsonArray pendingLocals() const;
    // Tells the service the highest numeric message id of `list` was read.
    QCoro::Task<void> markRead(QJsonArray list);
    // Jumps to the newest message once the list has been laid out.
    void scrollToBottom();

    QCoro::Task<void> join();
    // Close, reopen, delete or ban, without asking; a failure shows its full text in a snack
    // message.
    QCoro::Task<void> action(ChatAction name);
    QCoro::Task<void> confirmClose();
    QCoro::Task<void> confirmDelete();
    QCoro::Task<void> confirmBan();
    // The chat actions menu's choice; close, delete and ban ask first.
    void onMenuChoice(ChatAction value);
    void showVisitorDetails(const QJsonObject& info);

    const ChatPaneInputs& currentInputs() const { return inputs; }
    qint64 conversationId() const { return inputs.conversationId; }
    const QJsonArray& messages() const { return messageList; }
    bool isLoading() const { return loading; }
    bool isLoadInFlight() const { return loadInFlight; }
    const std::optional<QJsonObject>& conversation() const { return conversationRecord; }
    const std::optional<QJsonObject>& visitorInfo() const { return visitor; }
    const QString& agentAvatar() const { return agentAvatarUrl; }
    QString status() const;
    bool isAssigned() const;

    ChatHeader* header() const { return headerBar; }
    MessageList* messageView() const { return list; }
    QWidget* bottomBar() const { return bottom; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // The composer writes into this pane through it (messages, the poll pause, reloads).
    class ComposerLink;

    void apply();
    void applyBottomBar();
    QWidget* makeComposer();
    QWidget* makeJoinBar();
    void closePage();
    void onPollTick();
    // The conversation's outbox changed: its local records replace the ones shown.
    void onOutboxChanged(qint64 conversationId);

    ChatPaneInputs inputs;

    // State.
    QJsonArray messageList;
    bool loading = true;
    bool loadInFlight = false;
    std::unique_ptr<ComposerLink> composerLink;
    std::optional<QJsonObject> conversationRecord;
    std::optional<QJsonObject> visitor;
    QString agentAvatarUrl;
    // Bumped by every join or action the service accepted: an answer that was on its way
    // before then shows the conversation as it was and is not applied.
    quint64 changeEpoch = 0;
    bool deleted = false;
    QTimer pollTimer;

    // What is on screen.
    ChatHeader* headerBar = nullptr;
    ProgressLine* progress = nullptr;
    QStackedWidget* area = nullptr;
    QLabel* placeholderText = nullptr;
    MessageList* list = nullptr;
    QVBoxLayout* bottomLayout = nullptr;
    QWidget* bottom = nullptr;
    std::optional<bool> bottomShowsComposer;
    // The agent asked to join: the reply field takes the focus when the composer comes.
    bool focusComposerWhenShown = false;
};

} // namespace tamsorel
