#include "shell/HomeShell.h"

#include "alerts/AgentSounds.h"
#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Records.h"
#include "chat/ChatPane.h"
#include "inbox/InboxList.h"
#include "platform/Async.h"
#include "platform/Timing.h"
#include "settings/MorePage.h"
#include "shell/BottomNavBar.h"
#include "shell/ChatPage.h"
#include "shell/EmptyChat.h"
#include "shell/FrostPane.h"
#include "shell/HomeState.h"
#include "shell/IconRail.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

QWidget* filled(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    return widget;
}

} // namespace

HomeShell::HomeShell(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs(std::move(inputs))
    , lastApplicationState(QGuiApplication::applicationState()) {
    setObjectName(QStringLiteral("homeShell"));
    pages = new QStackedLayout(this);
    apply();

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HomeShell::onApplicationState);
    connect(&AppNotifications::clicks(), &NotificationClicks::clicked, this, &HomeShell::onAlertClicked);
    AgentSounds::readyAt = QDateTime::currentDateTime().addMSecs(Timing::scaled(kSoundHoldBack).count());
    startDetached(AgentSounds::init());
    startDetached(refresh());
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
    if (refreshing)
        co_return;
    refreshing = true;
    QPointer<HomeShell> self(this);
    if (!silent && list.isEmpty()) {
        loading = true;
        apply();
    }
    try {
        const QJsonObject stats = co_await Api::get(endpoints::stats());
        if (!self)
            co_return;
        const QJsonObject answer = co_await Api::get(endpoints::conversations(currentFilter));
        if (!self)
            co_return;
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
            co_return;
        currentStats = stats;
        list = conversations;
        loading = false;
        apply();
    } catch (...) {
        // The previous list and counters stay; the next poll tries again.
        if (self) {
            loading = false;
            apply();
        }
    }
    if (self)
        refreshing = false;
}

void HomeShell::onFilter(QString filter) {
    AgentSounds::suppressNextPass = true;
    currentFilter = std::move(filter);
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
    // The gate's callback outlives this screen, which goes away during it.
    const auto onLogout = inputs.onLogout;
    PostOptions options;
    options.auth = true;
    try {
        co_await Api::post(endpoints::logout(), QJsonObject{}, options);
    } catch (...) {
        // Signing out here does not depend on the service hearing about it.
    }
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
    startDetached(refresh(true));
    startDetached(AppNotifications::startKeepAlive());
}

void HomeShell::onAlertClicked(qint64 conversationId) {
    QWidget* frame = window();
    if (frame->isMinimized())
        frame->showNormal();
    frame->raise();
    frame->activateWindow();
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
    }
    if (more)
        more->setUser(inputs.user);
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
        rail = new IconRail({.onSelect = [this](int index) { setTab(index); },
                             .onLogout = [this] { startDetached(logout()); },
                             .onRefresh = [this] { startDetached(refresh()); }},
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
        navBar = new BottomNavBar([this](int index) { setTab(index); }, body);
        column->addWidget(navBar);
    }
    pages->insertWidget(0, body);
    pages->setCurrentWidget(chatPage ? static_cast<QWidget*>(chatPage) : body);
}

QWidget* HomeShell::makeInbox() {
    inbox = new InboxList;
    InboxInputs callbacks = inboxInputs();
    inbox->setCallbacks({.onFilter = std::move(callbacks.onFilter),
                         .onRefresh = std::move(callbacks.onRefresh),
                         .onOpen = std::move(callbacks.onOpen),
                         .onBulkApplied = std::move(callbacks.onBulkApplied)});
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
        .onFilter = [this](QString filter) { onFilter(std::move(filter)); },
        .onRefresh = [this] { return refresh(); },
        .onOpen = [this](QJsonObject record) { open(record); },
        .onBulkApplied = [this](QString action, QList<qint64> ids) { applyBulkLocal(action, ids); },
    };
}

ChatPaneInputs HomeShell::chatInputs(qint64 id, const QJsonObject& record) {
    const QJsonValue name = record.value(QStringLiteral("visitor_name"));
    const QJsonObject user = inputs.user.value_or(QJsonObject{});
    return ChatPaneInputs{
        .conversationId = id,
        .fallbackTitle = records::isAbsent(name) ? QStringLiteral("Chat") : records::textForm(name),
        .initialConversation = record,
        .fullScreen = false,
        .agentAvatarUrl = records::textOf(user.value(QStringLiteral("avatar_url"))),
        .onRead = [this] { onRead(); },
        .closePage = nullptr,
        .onDeleted = [this](qint64 deletedId) { onConversationDeleted(deletedId); },
    };
}

MorePageInputs HomeShell::moreInputs() {
    // A picture upload that began on the settings screen ends after the shell may be gone.
    QPointer<HomeShell> self(this);
    return MorePageInputs{
        .onLogout =
            [self] {
                if (self)
                    startDetached(self->logout());
            },
        .onChanged =
            [self] {
                if (self)
                    self->apply();
            },
        .user = inputs.user,
        .onUserChanged =
            [self](std::optional<QJsonObject> user) {
                if (self && self->inputs.onUserChanged)
                    self->inputs.onUserChanged(std::move(user));
            },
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
    chatPage = new ChatPage(chatInputs(*id, record), [this] {
        pages->removeWidget(chatPage);
        chatPage->hide();
        chatPage->deleteLater();
        pages->setCurrentWidget(body);
        startDetached(refresh());
    });
    pages->addWidget(chatPage);
    pages->setCurrentWidget(chatPage);
}

} // namespace tamsorel
