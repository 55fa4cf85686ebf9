#include "shell/HomeShell.h"

#include "alerts/AgentSounds.h"
#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/Records.h"
#include "api/SameRecords.h"
#include "chat/ChatPane.h"
#include "chat/composer/DraftStore.h"
#include "inbox/InboxList.h"
#include "platform/Async.h"
#include "platform/Guarded.h"
#include "platform/Platform.h"
#include "platform/Timing.h"
#include "shell/HomeState.h"
#include "shell/ShortcutHelp.h"
#include "shell/UnreadBadge.h"
#include "ui/AfterFrame.h"

#include <QGuiApplication>
#include <QStackedLayout>

namespace tamsorel {
namespace {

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
        if (!soundsLoading) {
            // The alert sounds are read in once the first list (or what went wrong with it) is on
            // show, not while the token, the list and its first paint wait behind them. A sound
            // asked for earlier reads them itself.
            soundsLoading = true;
            runAfterNextFrame(window(), [] { startDetached(AgentSounds::init()); });
        }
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
        if (currentFilter == QLatin1String("all"))
            DraftStore::pruneInBackground(conversations);
        // A poll that brings what is on show already (mostly the very same list, handed back
        // for a 304) changes nothing on screen, and nothing is handed on.
        if (listLoaded && !loading && failedPolls == 0 && currentStats == stats &&
            records::isSameList(list, conversations))
            co_return true;
        currentStats = stats;
        list = conversations;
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
    for (const QJsonValue item : std::as_const(list)) {
        if (records::idOf(item) == conversationId) {
            record = item.toObject();
            break;
        }
    }
    if (currentTab != 0)
        setTab(0);
    open(record);
}

} // namespace tamsorel
