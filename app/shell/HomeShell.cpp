#include "shell/HomeShell.h"

#include "alerts/AgentSounds.h"
#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "api/Attempt.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/HttpResponse.h"
#include "api/Records.h"
#include "chat/ChatPane.h"
#include "chat/composer/ChatComposer.h"
#include "inbox/InboxFormat.h"
#include "inbox/InboxList.h"
#include "platform/Async.h"
#include "platform/Guarded.h"
#include "platform/Platform.h"
#include "platform/Timing.h"
#include "settings/MorePage.h"
#include "shell/BottomNavBar.h"
#include "shell/ChatPage.h"
#include "shell/EmptyChat.h"
#include "shell/FrostPane.h"
#include "shell/HomeState.h"
#include "shell/IconRail.h"
#include "shell/ShortcutHelp.h"
#include "shell/UnreadBadge.h"
#include "ui/AfterFrame.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

// `color` is one of the palette's own: the widget reads it again after a change of appearance.
QWidget* filled(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    theme::follow(widget, [widget, tint = &color] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, *tint);
        widget->setPalette(palette);
    });
    return widget;
}

constexpr int kUnauthorized = 401;

bool refusesTheToken(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const MessageError& message) {
        return message.status() == kUnauthorized;
    } catch (...) {
        return false;
    }
}

} // namespace

HomeShell::HomeShell(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs(std::move(inputs))
    , pollTimer(this)
    , lastApplicationState(QGuiApplication::applicationState()) {
    setObjectName(QStringLiteral("homeShell"));
    pages = new QStackedLayout(this);
    badge = new UnreadBadge(this,
                            {.onShow = guarded(this, [this] { showWindow(); }),
                             .onLogout = guarded(this, [this] { startDetached(logout()); }),
                             .onQuit = [] { QCoreApplication::quit(); }},
                            this);
    apply();
    help = new ShortcutHelp(this);
    installShortcuts();

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HomeShell::onApplicationState);
    // A poll that was waiting for its tick would show a list from before the sleep or the outage.
    connect(&Platform::systemEvents(), &SystemEvents::resync, this, [this] { resync(false, true); });
    connect(&AppNotifications::clicks(), &NotificationClicks::clicked, this, &HomeShell::onAlertClicked);
    AgentSounds::setReadyAt(QDateTime::currentDateTime().addMSecs(Timing::scaled(kSoundHoldBack).count()));
    // One home screen per sign-in: its first list is recorded, not announced.
    AgentSounds::startSession();
    startDetached(refresh());
    pollTimer.setObjectName(QStringLiteral("pollTimer"));
    pollTimer.setInterval(Timing::scaled(kPollPeriod));
    connect(&pollTimer, &QTimer::timeout, this, [this] { startDetached(refresh(true)); });
    pollTimer.start();
}

HomeShell::~HomeShell() = default;

void HomeShell::setUser(std::optional<QJsonObject> user) {
    inputs.user = std::move(user);
    apply();
}

QCoro::Task<void> HomeShell::refresh(bool silent) {
    if (refreshing) {
        if (!silent) {
            invalidate();
            followUp = true;
        }
        co_return;
    }
    refreshing = true;
    bool quiet = silent;
    do {
        followUp = false;
        if (!co_await reloadOnce(quiet))
            co_return;
        // A follow-up was asked for by someone waiting for news.
        quiet = false;
    } while (followUp && !signingOut);
    refreshing = false;
}

QCoro::Task<bool> HomeShell::reloadOnce(bool silent) {
    QPointer<HomeShell> self(this);
    const quint64 startedAt = generation;
    const auto stale = [&self, startedAt] {
        if (self->generation == startedAt)
            return false;
        self->followUp = true;
        return true;
    };
    if (!silent && list.isEmpty()) {
        loading = true;
        apply();
    }
    QJsonObject stats;
    QJsonObject answer;
    try {
        stats = co_await Api::get(endpoints::stats());
        if (!self)
            co_return false;
        answer = co_await Api::get(endpoints::conversations(currentFilter));
        if (!self)
            co_return false;
    } catch (...) {
        if (!self)
            co_return false;
        if (refusesTheToken(std::current_exception())) {
            startDetached(endSession());
            co_return true;
        }
        // Without a network a failure is expected, not news; the list reloads when it is back.
        if (!stale() && !Platform::systemEvents().isOffline())
            ++failedPolls;
        loading = false;
        apply();
        co_return true;
    }
    // Dropped before the alert engine sees it: a filter change's one silent pass is kept for
    // the list it was meant for.
    if (stale())
        co_return true;
    try {
        const QJsonArray conversations = records::arrayOf(answer, QStringLiteral("conversations"));
        const AlertOutcome outcome = co_await AgentSounds::notifyFromConversations(conversations);
        if (outcome.title && outcome.body) {
            try {
                co_await AppNotifications::showChatAlert(*outcome.title, *outcome.body,
                                                         outcome.conversationId);
            } catch (...) {
                // A desktop alert that fails does not cost the agent the new list.
            }
        }
        if (!self)
            co_return false;
        if (stale())
            co_return true;
        currentStats = stats;
        list = conversations;
        if (currentFilter == QLatin1String("all"))
            DraftStore::pruneInBackground(conversations);
        failedPolls = 0;
        listLoaded = true;
    } catch (...) {
        // The previous list and counters stay; the next poll tries again.
        if (!self)
            co_return false;
        if (!stale())
            ++failedPolls;
    }
    loading = false;
    apply();
    co_return true;
}

bool HomeShell::isUnreachable() const {
    return failedPolls >= kFailuresBeforeNotice || (failedPolls > 0 && !listLoaded);
}

void HomeShell::invalidate() {
    ++generation;
    if (refreshing)
        followUp = true;
}

QCoro::Task<void> HomeShell::endSession() {
    if (signingOut)
        co_return;
    signingOut = true;
    pollTimer.stop();
    badge->setCount(0);
    // The gate's callback outlives this screen, which goes away during it. Without a way to
    // say why, a plain local sign-out still leaves no dead inbox behind.
    const auto onSessionEnded = inputs.onSessionEnded ? inputs.onSessionEnded : inputs.onLogout;
    if (onSessionEnded)
        co_await onSessionEnded();
}

void HomeShell::onFilter(QString filter) {
    AgentSounds::setNextPassSuppressed(true);
    invalidate();
    if (filter != currentFilter) {
        // The old filter's rows do not stand under the new chip, not even while it loads.
        currentFilter = std::move(filter);
        list = QJsonArray();
        listLoaded = false;
        failedPolls = 0;
        loading = true;
    }
    apply();
    startDetached(refresh());
}

void HomeShell::setTab(int tab) {
    currentTab = tab;
    apply();
}

void HomeShell::openConversation(const QJsonObject& record) {
    const std::optional<qint64> id = records::idOf(record);
    if (!id)
        return;
    selected = id;
    selectedRecord = record;
    list = home::withUnreadCleared(list, *id);
    apply();
}

void HomeShell::applyBulkLocal(const QString& action, const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    invalidate();
    const home::BulkResult result = home::applyBulk(action, ids, list, currentStats, selected);
    list = result.conversations;
    currentStats = result.stats;
    if (result.selectionGone) {
        selected.reset();
        selectedRecord.reset();
    }
    apply();
}

QCoro::Task<void> HomeShell::logout() {
    if (signingOut)
        co_return;
    signingOut = true;
    pollTimer.stop();
    badge->setCount(0);
    // The gate's callback outlives this screen, which goes away during it.
    const auto onLogout = inputs.onLogout;
    // Signing out here does not wait for the service, which may not answer for a minute.
    const std::optional<QString> token = co_await Api::token();
    if (token && !token->isEmpty())
        startDetached(Api::logout(*token));
    if (onLogout)
        co_await onLogout();
}

void HomeShell::onRead() {
    if (!selected)
        return;
    list = home::withUnreadCleared(list, *selected);
    apply();
}

void HomeShell::onConversationDeleted(qint64 id) {
    // The list itself follows at the next poll.
    if (selected != id)
        return;
    selected.reset();
    selectedRecord.reset();
    apply();
}

void HomeShell::onApplicationState(Qt::ApplicationState state) {
    const bool resumed = state == Qt::ApplicationActive && lastApplicationState != Qt::ApplicationActive;
    lastApplicationState = state;
    if (!resumed)
        return;
    resync(true, false);
    startDetached(AppNotifications::startKeepAlive());
}

void HomeShell::resync(bool silentList, bool networkChanged) {
    if (signingOut)
        return;
    if (networkChanged) {
        // A reload that runs may have begun on the old network: its answer is not taken and its
        // reads are given up; the fresh reload that follows it starts at once.
        invalidate();
        Api::abortWaitingReads();
    }
    if (ChatPane* pane = activePane())
        startDetached(pane->load(true));
    if (networkChanged && refreshing)
        return;
    startDetached(refresh(silentList));
}

void HomeShell::showWindow() {
    QWidget* frame = window();
    if (frame->isMinimized() || frame->isHidden())
        frame->showNormal();
    frame->raise();
    frame->activateWindow();
}

void HomeShell::onAlertClicked(qint64 conversationId) {
    showWindow();
    if (conversationId <= 0)
        return;
    // The conversation may have left the list since (another filter, closed meanwhile); its id is
    // enough for the conversation view to load it.
    QJsonObject record{{QStringLiteral("id"), conversationId}};
    for (const QJsonValue& item : std::as_const(list)) {
        if (records::idOf(item) == conversationId) {
            record = item.toObject();
            break;
        }
    }
    if (currentTab != 0)
        setTab(0);
    open(record);
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (builtWide != isWide())
        apply();
}

void HomeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce)
        return;
    shownOnce = true;
    // The sound player loads its multimedia plugins once the shell is on screen.
    runAfterNextFrame(window(), [] { startDetached(AgentSounds::init()); });
    // Counted from the first frame; a shell that is gone by then starts nothing.
    QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(Timing::scaled(kKeepAliveDelay), this,
                           [] { startDetached(AppNotifications::startKeepAlive()); });
    });
}

// The one place where a state change reaches the screen.
void HomeShell::apply() {
    if (builtWide != isWide() || builtTab != currentTab)
        rebuild();
    if (rail) {
        rail->setState(currentTab, home::openCountOf(currentStats));
        const QJsonObject user = inputs.user.value_or(QJsonObject{});
        rail->setAgent(records::textOf(user.value(QStringLiteral("avatar_url"))),
                       records::textOf(user.value(QStringLiteral("name"))).trimmed());
    }
    if (navBar)
        navBar->setState(currentTab, home::navBadgeLabel(currentStats));
    if (inbox) {
        InboxInputs shown = inboxInputs();
        inbox->setInputs(std::move(shown.conversations), shown.loading, std::move(shown.filter),
                         shown.selectedId);
        inbox->setUnreachable(isUnreachable());
    }
    if (more)
        more->setUser(inputs.user);
    // The list of another filter on its way keeps the number it had, and so does the closed
    // chats' list, where nothing counts as unread: a 0 there would say that no open chat waits.
    // The row's unread dot and this number change in the same redraw.
    if (signingOut) {
        badge->setCount(0);
    } else if (listLoaded && currentFilter != QLatin1String(inbox::kFilterClosed)) {
        badge->setCount(unreadCounter.count(list));
    }
    if (conversationSlot && (!conversationArea || shownConversation != selected))
        rebuildConversationArea();
}

void HomeShell::rebuild() {
    const bool wide = isWide();
    builtWide = wide;
    builtTab = currentTab;
    // The old widgets may be the ones whose click brought us here: they go once it returns.
    if (body) {
        pages->removeWidget(body);
        body->hide();
        body->deleteLater();
    }
    rail = nullptr;
    navBar = nullptr;
    inbox = nullptr;
    more = nullptr;
    conversationSlot = nullptr;
    conversationArea = nullptr;
    shownConversation.reset();

    body = new QWidget(this);
    if (wide) {
        filled(body, theme::shellBackground);
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        rail = new IconRail({.onSelect = guarded(this, [this](int index) { setTab(index); }),
                             .onLogout = guarded(this, [this] { startDetached(logout()); }),
                             .onRefresh = guarded(this, [this] { startDetached(refresh()); })},
                            body);
        row->addWidget(rail);
        if (currentTab == 1) {
            more = new MorePage(moreInputs());
            row->addWidget(new FrostPane(more, body), 1);
        } else {
            auto* inboxPane = new FrostPane(makeInbox(), body);
            inboxPane->setFixedWidth(kInboxWidth);
            row->addWidget(inboxPane);
            auto* divider = filled(new QWidget(body), theme::divider);
            divider->setFixedWidth(1);
            row->addWidget(divider);
            conversationSlot = new QWidget(body);
            auto* slotLayout = new QVBoxLayout(conversationSlot);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            row->addWidget(conversationSlot, 1);
        }
    } else {
        filled(body, theme::pageBackground);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (currentTab == 1) {
            more = new MorePage(moreInputs(), body);
            column->addWidget(more, 1);
        } else {
            column->addWidget(makeInbox(), 1);
        }
        navBar = new BottomNavBar(guarded(this, [this](int index) { setTab(index); }), body);
        column->addWidget(navBar);
    }
    pages->insertWidget(0, body);
    pages->setCurrentWidget(chatPage ? static_cast<QWidget*>(chatPage) : body);
}

QWidget* HomeShell::makeInbox() {
    inbox = new InboxList;
    InboxInputs callbacks = inboxInputs();
    inbox->setCallbacks(
        {.onFilter = std::move(callbacks.onFilter),
         .onRefresh = std::move(callbacks.onRefresh),
         .onOpen = std::move(callbacks.onOpen),
         .onBulkApplied = std::move(callbacks.onBulkApplied),
         .onTyped = guarded(this, [this](const QString& text) { return focusComposer(text); })});
    return inbox;
}

void HomeShell::rebuildConversationArea() {
    auto* slotLayout = conversationSlot->layout();
    if (conversationArea) {
        slotLayout->removeWidget(conversationArea);
        conversationArea->hide();
        conversationArea->deleteLater();
    }
    // Keyed by the conversation: another id gets a fresh pane, a redraw keeps the pane.
    if (selected && selectedRecord)
        conversationArea = new ChatPane(chatInputs(*selected, *selectedRecord), conversationSlot);
    else
        conversationArea = new EmptyChat(conversationSlot);
    slotLayout->addWidget(conversationArea);
    conversationArea->show();
    shownConversation = selected;
}

InboxInputs HomeShell::inboxInputs() {
    return InboxInputs{
        .conversations = list,
        .loading = loading,
        .filter = currentFilter,
        .selectedId = isWide() ? selected : std::nullopt,
        .onFilter = guarded(this, [this](QString filter) { onFilter(std::move(filter)); }),
        // The bulk action keeps this one on purpose and calls it after its last request.
        .onRefresh = guarded(this, [this] { return refresh(); }),
        .onOpen = guarded(this, [this](QJsonObject record) { open(record); }),
        .onBulkApplied =
            guarded(this, [this](QString action, QList<qint64> ids) { applyBulkLocal(action, ids); }),
    };
}

ChatPaneInputs HomeShell::chatInputs(qint64 id, const QJsonObject& record) {
    const QJsonObject user = inputs.user.value_or(QJsonObject{});
    return ChatPaneInputs{
        .conversationId = id,
        // The same name as the row the agent opened it from.
        .fallbackTitle = records::visitorNameOf(record),
        .initialConversation = record,
        .fullScreen = false,
        .agentAvatarUrl = records::textOf(user.value(QStringLiteral("avatar_url"))),
        .agentName = records::textOf(user.value(QStringLiteral("name"))).trimmed(),
        .onRead = guarded(this, [this] { onRead(); }),
        .closePage = nullptr,
        .onDeleted = guarded(this, [this](qint64 deletedId) { onConversationDeleted(deletedId); }),
    };
}

MorePageInputs HomeShell::moreInputs() {
    // A picture upload that began on the settings screen ends after the shell may be gone.
    return MorePageInputs{
        .onLogout = guarded(this, [this] { startDetached(logout()); }),
        .onChanged = guarded(this, [this] { apply(); }),
        .user = inputs.user,
        .onUserChanged = guarded(this,
                                 [this](std::optional<QJsonObject> user) {
                                     if (inputs.onUserChanged)
                                         inputs.onUserChanged(std::move(user));
                                 }),
    };
}

void HomeShell::open(const QJsonObject& record) {
    if (isWide())
        openConversation(record);
    else
        openPage(record);
}

void HomeShell::openPage(const QJsonObject& record) {
    const std::optional<qint64> id = records::idOf(record);
    if (!id || chatPage)
        return;
    chatPage = new ChatPage(chatInputs(*id, record), guarded(this, [this] {
                                pages->removeWidget(chatPage);
                                chatPage->hide();
                                chatPage->deleteLater();
                                pages->setCurrentWidget(body);
                                startDetached(refresh());
                            }));
    pages->addWidget(chatPage);
    pages->setCurrentWidget(chatPage);
}

void HomeShell::installShortcuts() {
    for (const shortcuts::Entry& entry : shortcuts::table()) {
        for (const QKeySequence& key : entry.keys) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, command = entry.command] { run(command); });
        }
    }
}

ChatPane* HomeShell::activePane() const {
    if (chatPage)
        return chatPage->pane();
    return qobject_cast<ChatPane*>(conversationArea);
}

bool HomeShell::focusComposer(const QString& text) {
    ChatPane* pane = activePane();
    ChatComposer* composer = pane ? pane->findChild<ChatComposer*>() : nullptr;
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
    help->dismiss();
    ChatPane* pane = activePane();
    // The inbox's commands: the list comes back first where the settings stood in its place.
    const auto toInbox = [this] {
        if (chatPage)
            return false;
        if (currentTab != 0)
            setTab(0);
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
