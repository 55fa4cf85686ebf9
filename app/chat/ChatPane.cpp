#include "chat/ChatPane.h"

#include "alerts/AgentSounds.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/Records.h"
#include "chat/ChatHeader.h"
#include "chat/ChatRules.h"
#include "chat/ChatTestSeam.h"
#include "chat/ProgressLine.h"
#include "chat/VisitorDetailsSheet.h"
#include "chat/composer/ChatComposer.h"
#include "chat/composer/Outbox.h"
#include "chat/messages/MessageList.h"
#include "platform/Async.h"
#include "platform/Timing.h"
#include "ui/AvatarColor.h"
#include "ui/ConfirmDialog.h"
#include "ui/Snack.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

PostOptions authorised() {
    PostOptions options;
    options.auth = true;
    return options;
}

} // namespace

ChatPane::ChatPane(ChatPaneInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs(std::move(inputs))
    , visitor(this->inputs.initialConversation)
    , agentAvatarUrl(this->inputs.agentAvatarUrl) {
    setObjectName(QStringLiteral("chatPane"));
    const qint64 id = this->inputs.conversationId;
    if (const auto cached = memory().messages.constFind(id);
        cached != memory().messages.cend() && !cached->isEmpty()) {
        // A conversation opened before is on screen at once, without the loading text.
        messageList = *cached;
        if (const auto record = memory().conversations.constFind(id); record != memory().conversations.cend())
            conversationRecord = *record;
        loading = false;
    }
    // Replies from this device that the service has not stored yet: still uploading, or failed
    // while this conversation was not on screen.
    messageList = chat::merged(messageList, Outbox::instance().locals(id));
    connect(&Outbox::instance(), &Outbox::changed, this, &ChatPane::onOutboxChanged);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    headerBar = new ChatHeader(this->inputs.fullScreen,
                               {.onBack = [this] { closePage(); },
                                .onDetails = [this] { showVisitorDetails(visitor.value_or(QJsonObject{})); },
                                .onMenuChoice = [this](ChatAction value) { onMenuChoice(value); }},
                               this);
    column->addWidget(headerBar);
    progress = new ProgressLine(this);
    column->addWidget(progress);

    area = new QStackedWidget(this);
    area->setObjectName(QStringLiteral("messageArea"));
    area->setAutoFillBackground(true);
    theme::follow(area, [this] {
        QPalette palette = area->palette();
        palette.setColor(QPalette::Window, theme::surface);
        area->setPalette(palette);
    });
    placeholderText = new QLabel(area);
    placeholderText->setObjectName(QStringLiteral("messagePlaceholder"));
    placeholderText->setAlignment(Qt::AlignCenter);
    theme::followStyleSheet(placeholderText, [] {
        return QStringLiteral("color: %1; font-size: 14px;").arg(theme::hex(theme::textSecondary));
    });
    list = new MessageList(area);
    connect(list, &MessageList::retryRequested, this, [this](const QString& localId) {
        // The composer on screen (an old one may still wait for its deletion, hidden).
        for (ChatComposer* composer : bottom->findChildren<ChatComposer*>()) {
            if (!composer->isHidden())
                composer->retry(localId);
        }
    });
    area->addWidget(placeholderText);
    area->addWidget(list);
    column->addWidget(area, 1);

    bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("chatBottomBar"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    theme::followStyleSheet(bottom, [] {
        return QStringLiteral("#chatBottomBar { background: %1; border-top: 1px solid %2; }")
            .arg(theme::hex(theme::pageBackground), theme::hex(theme::divider));
    });
    bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 1, 0, 0);
    bottomLayout->setSpacing(0);
    column->addWidget(bottom);

    apply();
    // A conversation opened before opens where the agent left it; the load below goes to the
    // newest message if anything new arrived meanwhile.
    if (!messageList.isEmpty())
        list->goTo(memory().places.value(id, MessageList::Place{}));

    startDetached(load(!messageList.isEmpty()));
    pollTimer.setInterval(Timing::scaled(kPollPeriod));
    connect(&pollTimer, &QTimer::timeout, this, &ChatPane::onPollTick);
    pollTimer.start();
}

class ChatPane::ComposerLink final : public ComposerHost {
public:
    explicit ComposerLink(ChatPane& pane)
        : pane(pane) {}

    qint64 conversationId() const override { return pane.inputs.conversationId; }
    QString agentAvatar() const override { return pane.agentAvatarUrl; }
    void scrollToBottom() override { pane.scrollToBottom(); }
    bool showsNewest() const override {
        const QScrollBar* bar = pane.list->verticalScrollBar();
        return !pane.list->isVisible() || bar->value() >= bar->maximum();
    }
    void reloadSilently() override { startDetached(pane.load(true)); }

private:
    ChatPane& pane;
};

ChatPane::~ChatPane() = default;

ChatPane::Memory& ChatPane::memory() {
    static Memory kept;
    return kept;
}

void ChatPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (const std::optional<MessageList::Place> place = list->place())
        memory().places.insert(inputs.conversationId, *place);
}

void ChatPane::onPollTick() {
    // One request at a time and none while a reply uploads; a missed tick is not made up.
    if (Outbox::instance().isUploading(inputs.conversationId) || loadInFlight || deleted)
        return;
    startDetached(load(true));
}

void ChatPane::onOutboxChanged(qint64 conversationId) {
    if (conversationId != inputs.conversationId)
        return;
    QJsonArray next =
        chat::merged(chat::serviceMessagesShown(messageList), Outbox::instance().locals(conversationId));
    if (next == messageList)
        return;
    messageList = std::move(next);
    apply();
}

QCoro::Task<void> ChatPane::load(bool silent) {
    if (loadInFlight || deleted)
        co_return;
    loadInFlight = true;
    QPointer<ChatPane> self(this);
    const qint64 id = inputs.conversationId;
    const quint64 epoch = changeEpoch;
    bool staleAnswer = false;
    try {
        const QJsonObject answer = co_await Api::get(endpoints::messages(id));
        if (!self)
            co_return;
        const QJsonArray serverMessages = chat::serverMessagesOf(answer);
        const std::optional<QJsonObject> conversation = chat::conversationOf(answer);
        const qsizetype shown = chat::shownServiceCount(messageList);
        const bool grew = shown < serverMessages.size();
        if (silent && grew) {
            const QList<qint64> visitorIds = chat::newVisitorMessageIds(serverMessages, shown);
            if (!visitorIds.isEmpty()) {
                // The count the inbox list reads, from the same answer, so that the alert engine can
                // tell which of these a list without message ids has already counted.
                qint64 messageCount = serverMessages.size();
                if (conversation)
                    messageCount =
                        records::integerOf(records::firstOf(*conversation, QStringLiteral("message_count"),
                                                            QStringLiteral("messages_count")))
                            .value_or(messageCount);
                if (ChatTestSeam::incomingAlert)
                    co_await ChatTestSeam::incomingAlert(id, visitorIds, messageCount);
                else
                    co_await AgentSounds::playIncomingMessage(id, visitorIds, messageCount);
                if (!self)
                    co_return;
            }
        }
        staleAnswer = epoch != changeEpoch || deleted;
        if (!staleAnswer) {
            // Taken after the last wait, so a message sent meanwhile stays on screen; failed ones
            // stay until they are sent again.
            const QJsonArray locals = Outbox::instance().locals(id);
            const QJsonArray pending = chat::pendingLocals(locals);
            const std::optional<QString> avatarFound = chat::avatarFoundIn(serverMessages);

            conversationRecord = conversation;
            if (conversation) {
                if (auto rebuilt = chat::rebuiltVisitorInfo(visitor, *conversation))
                    visitor = std::move(*rebuilt);
            }
            if (avatarFound && !avatarFound->isEmpty())
                agentAvatarUrl = *avatarFound;
            messageList = chat::merged(serverMessages, locals);
            loading = false;
            apply();

            memory().messages.insert(id, serverMessages);
            if (conversation)
                memory().conversations.insert(id, *conversation);
            if (grew || !pending.isEmpty() || !silent)
                scrollToBottom();
            co_await markRead(serverMessages);
            if (!self)
                co_return;
        }
    } catch (...) {
        // Nothing is reported; what this load already changed stays, and the next tick retries.
        if (!self)
            co_return;
        loading = false;
        apply();
    }
    loadInFlight = false;
    // The answer left before a join or an action the service accepted: it shows the
    // conversation as it was, so ask again rather than show that.
    if (staleAnswer && !deleted)
        co_await load(silent);
}

QJsonArray ChatPane::pendingLocals() const {
    return chat::pendingLocals(messageList);
}

QCoro::Task<void> ChatPane::markRead(QJsonArray messages) {
    const qint64 highest = chat::readMarkerOf(messages);
    if (highest <= 0)
        co_return;
    QPointer<ChatPane> self(this);
    try {
        co_await Api::post(endpoints::read(inputs.conversationId),
                           QJsonObject{{QStringLiteral("last_message_id"), highest}}, authorised());
        if (self && inputs.onRead)
            inputs.onRead();
    } catch (...) {
        // A read marker that did not arrive is sent again with the next load.
    }
}

void ChatPane::scrollToBottom() {
    // After the next frame, once the list has taken in the new rows.
    QTimer::singleShot(0, this, [this] {
        // A list not shown yet goes to the end when it is.
        if (!messageList.isEmpty())
            list->scrollToBottom();
    });
}

QCoro::Task<void> ChatPane::join() {
    QPointer<ChatPane> self(this);
    // A failure is not shown: the next poll shows the service's state.
    co_await Api::post(endpoints::join(inputs.conversationId), QJsonObject{}, authorised());
    if (!self)
        co_return;
    focusComposerWhenShown = true;
    ++changeEpoch;
    co_await load();
}

QCoro::Task<void> ChatPane::action(ChatAction name) {
    QPointer<ChatPane> self(this);
    const qint64 id = inputs.conversationId;
    try {
        if (name == ChatAction::Delete)
            co_await Api::del(endpoints::conversation(id));
        else
            co_await Api::post(endpoints::action(id, chatActionName(name)), QJsonObject{}, authorised());
    } catch (const std::exception& error) {
        if (self)
            Snack::show(this, textFormOf(error));
        co_return;
    }
    if (name == ChatAction::Delete || name == ChatAction::Close) {
        memory().messages.remove(id);
        memory().conversations.remove(id);
    }
    if (name == ChatAction::Delete)
        Outbox::instance().forget(id);
    if (!self)
        co_return;
    ++changeEpoch;
    // Say what happened, and let the header's menu follow before the next load confirms it.
    if (name == ChatAction::Close || name == ChatAction::Reopen) {
        QJsonObject record = conversationRecord.value_or(inputs.initialConversation.value_or(QJsonObject{}));
        record.insert(QStringLiteral("status"),
                      name == ChatAction::Close ? QStringLiteral("closed") : QStringLiteral("open"));
        conversationRecord = record;
        apply();
    }
    if (name == ChatAction::Close)
        Snack::show(this, QStringLiteral("Chat closed"));
    else if (name == ChatAction::Reopen)
        Snack::show(this, QStringLiteral("Chat reopened"));
    else if (name == ChatAction::Ban)
        Snack::show(this, QStringLiteral("Visitor banned"));
    if (name == ChatAction::Delete) {
        deleted = true;
        pollTimer.stop();
        const auto onDeleted = inputs.onDeleted;
        closePage();
        // The shell may remove this pane here.
        if (onDeleted)
            onDeleted(id);
    } else if (name == ChatAction::Close) {
        closePage();
    } else {
        co_await load();
    }
}

QCoro::Task<void> ChatPane::confirmClose() {
    QPointer<ChatPane> self(this);
    const bool yes =
        co_await ConfirmDialog::ask(this, {.title = QStringLiteral("Close chat?"),
                                           .text = QStringLiteral("The visitor will see the chat as ended."),
                                           .confirmLabel = QStringLiteral("Close")});
    if (yes && self)
        co_await action(ChatAction::Close);
}

QCoro::Task<void> ChatPane::confirmDelete() {
    QPointer<ChatPane> self(this);
    const bool yes = co_await ConfirmDialog::ask(
        this, {.title = QStringLiteral("Delete chat?"),
               .text = QStringLiteral("This permanently deletes the conversation and all messages."),
               .confirmLabel = QStringLiteral("Delete"),
               .destructive = true,
               .cancelIsDefault = true});
    if (yes && self)
        co_await action(ChatAction::Delete);
}

QCoro::Task<void> ChatPane::confirmBan() {
    QPointer<ChatPane> self(this);
    const bool yes = co_await ConfirmDialog::ask(this, {.title = QStringLiteral("Ban visitor IP?"),
                                                        .text = chat::banText(visitor),
                                                        .confirmLabel = QStringLiteral("Ban"),
                                                        .cancelIsDefault = true});
    if (yes && self)
        co_await action(ChatAction::Ban);
}

void ChatPane::onMenuChoice(ChatAction value) {
    if (value == ChatAction::Details)
        showVisitorDetails(visitor.value_or(QJsonObject{}));
    else if (value == ChatAction::Close)
        startDetached(confirmClose());
    else if (value == ChatAction::Reopen)
        startDetached(action(ChatAction::Reopen));
    else if (value == ChatAction::Delete)
        startDetached(confirmDelete());
    else if (value == ChatAction::Ban)
        startDetached(confirmBan());
}

void ChatPane::showVisitorDetails(const QJsonObject& info) {
    VisitorDetailsSheet::open(this, info);
}

QString ChatPane::status() const {
    return chat::statusOf(conversationRecord, inputs.initialConversation);
}

bool ChatPane::isAssigned() const {
    return chat::isAssigned(conversationRecord, inputs.initialConversation);
}

void ChatPane::closePage() {
    if (inputs.closePage)
        inputs.closePage();
}

// The one place where a state change reaches the screen; parts that did not change are left
// alone, so a poll that brings nothing new repaints nothing.
void ChatPane::apply() {
    const QJsonObject info = visitor.value_or(QJsonObject{});
    const QString name = chat::visitorNameOf(info, inputs.fallbackTitle);
    const QString flagUrl = records::textOf(info.value(QStringLiteral("flag_url")));
    const QColor color = avatarColor(name);
    headerBar->setShown({.name = name,
                         .flagUrl = flagUrl,
                         .color = color,
                         .infoLine = chat::headerInfoLine(info),
                         .status = status()});

    progress->setVisible(loading && messageList.isEmpty());
    if (messageList.isEmpty()) {
        placeholderText->setText(loading ? QStringLiteral("Loading messages…")
                                         : QStringLiteral("No messages yet"));
        area->setCurrentWidget(placeholderText);
    } else {
        list->setMessages(messageList, {.visitorName = name,
                                        .flagUrl = flagUrl,
                                        .visitorColor = color,
                                        .agentAvatar = agentAvatarUrl,
                                        .agentName = inputs.agentName});
        area->setCurrentWidget(list);
    }
    applyBottomBar();
}

void ChatPane::applyBottomBar() {
    const bool composer = isAssigned();
    if (bottomShowsComposer == composer)
        return;
    bottomShowsComposer = composer;
    while (QLayoutItem* item = bottomLayout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (!composer) {
        bottomLayout->addWidget(makeJoinBar());
        return;
    }
    auto* made = static_cast<ChatComposer*>(makeComposer());
    bottomLayout->addWidget(made);
    if (std::exchange(focusComposerWhenShown, false)) {
        // The JOIN button had the focus and is gone: the next key the agent types is the reply.
        made->show();
        made->focusField();
    }
}

QWidget* ChatPane::makeComposer() {
    if (!composerLink)
        composerLink = std::make_unique<ComposerLink>(*this);
    auto* composer = new ChatComposer(*composerLink, this, bottom);
    startDetached(composer->loadShortcuts());
    return composer;
}

QWidget* ChatPane::makeJoinBar() {
    auto* bar = new QWidget(bottom);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* joinButton = new QPushButton(QStringLiteral("JOIN"), bar);
    joinButton->setObjectName(QStringLiteral("joinButton"));
    joinButton->setProperty("filled", true);
    joinButton->setAccessibleName(QStringLiteral("Join"));
    joinButton->setCursor(Qt::PointingHandCursor);
    QFont font = theme::font(15, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    joinButton->setFont(font);
    theme::followStyleSheet(joinButton, [] {
        return QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                              " border-radius: %3px; padding: 12px 16px; }"
                              "QPushButton:hover, QPushButton:focus { background: %4; }")
            .arg(theme::hex(theme::accent), theme::hex(theme::onFill))
            .arg(static_cast<int>(theme::buttonRadius))
            .arg(theme::hex(theme::accent.darker(110)));
    });
    connect(joinButton, &QPushButton::clicked, this, [this] { startDetached(join()); });
    layout->addWidget(joinButton);
    return bar;
}

} // namespace tamsorel
