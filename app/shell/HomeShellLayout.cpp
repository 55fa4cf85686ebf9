#include "alerts/AppNotifications.h"
#include "api/Records.h"
#include "chat/ChatPane.h"
#include "inbox/InboxFormat.h"
#include "inbox/InboxList.h"
#include "platform/Async.h"
#include "platform/Guarded.h"
#include "platform/Timing.h"
#include "settings/MorePage.h"
#include "shell/BottomNavBar.h"
#include "shell/ChatPage.h"
#include "shell/EmptyChat.h"
#include "shell/FrostPane.h"
#include "shell/HomeShell.h"
#include "shell/HomeState.h"
#include "shell/IconRail.h"
#include "shell/UnreadBadge.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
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

} // namespace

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
        inbox->setInputs(inboxInputs());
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
    inbox->setCallbacks(inboxCallbacks());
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

InboxInputs HomeShell::inboxInputs() const {
    return InboxInputs{
        .conversations = list,
        .loading = loading,
        .filter = currentFilter,
        .selectedId = isWide() ? selected : std::nullopt,
    };
}

InboxCallbacks HomeShell::inboxCallbacks() {
    return InboxCallbacks{
        .onFilter = guarded(this, [this](QString filter) { onFilter(std::move(filter)); }),
        // The bulk action keeps this one on purpose and calls it after its last request.
        .onRefresh = guarded(this, [this] { return refresh(); }),
        .onOpen = guarded(this, [this](const QJsonObject& record) { open(record); }),
        .onBulkApplied = guarded(
            this, [this](const QString& action, const QList<qint64>& ids) { applyBulkLocal(action, ids); }),
        .onTyped = guarded(this, [this](const QString& text) { return focusComposer(text); }),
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

} // namespace tamsorel
