#include "shell/Gate.h"

#include "alerts/AppNotifications.h"
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Records.h"
#include "chat/composer/DraftStore.h"
#include "platform/Async.h"
#include "platform/Guarded.h"
#include "shell/HomeShell.h"
#include "shell/LoginPage.h"

#include <QVBoxLayout>

namespace tamsorel {

Gate::Gate(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("gate"));
    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first screen follows the note that a token was stored, without waiting for the
    // keychain; the check of the token itself comes after.
    signedIn = Api::tokenMayBeStored();
    loading = signedIn;
    apply();
    if (signedIn)
        startDetached(boot());
}

QCoro::Task<void> Gate::boot() {
    QPointer<Gate> self(this);
    const quint64 switchesBefore = switches;
    const std::optional<QString> token = co_await Api::token();
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        // The note was wrong (the keychain lost the token, or cannot be read): the reader has
        // taken the note back; the agent signs in.
        loading = false;
        if (switches == switchesBefore) {
            signedIn = false;
            currentUser.reset();
        }
        apply();
        co_return;
    }
    std::optional<QJsonObject> user;
    try {
        const QJsonObject answer = co_await Api::get(endpoints::me());
        user = records::objectOf(answer.value(QStringLiteral("user")));
    } catch (...) {
        // A service that does not know us yet still leaves us home; its screens say the rest.
    }
    if (!self)
        co_return;
    loading = false;
    // A sign-out or a new sign-in meanwhile has its own user.
    if (switches == switchesBefore)
        currentUser = user;
    apply();
}

void Gate::onLoggedIn(std::optional<QJsonObject> user) {
    ++switches;
    signedIn = true;
    currentUser = std::move(user);
    apply();
}

void Gate::onUserChanged(std::optional<QJsonObject> user) {
    currentUser = std::move(user);
    apply();
}

QCoro::Task<void> Gate::onLogout(std::optional<QString> notice) {
    QPointer<Gate> self(this);
    try {
        co_await AppNotifications::stopKeepAlive();
    } catch (...) {
    }
    co_await Api::saveToken(std::nullopt);
    if (!self)
        co_return;
    ++switches;
    signedIn = false;
    currentUser.reset();
    loginNotice = std::move(notice);
    apply();
}

// The one place where a state change reaches the screen.
void Gate::apply() {
    // Drafts are the signed-in agent's own; nobody else's show on this computer.
    if (signedIn && currentUser) {
        if (const auto id = records::integerOf(currentUser->value(QStringLiteral("id"))))
            DraftStore::setAgent(*id);
    } else if (!signedIn && !loading) {
        DraftStore::setAgent(std::nullopt);
    }
    const Shown wanted = signedIn ? Shown::Home : Shown::Login;
    if (wanted == shown) {
        if (auto* home = qobject_cast<HomeShell*>(current.data()))
            home->setUser(currentUser);
        return;
    }
    // The old screen may be inside the call that brought us here: it goes once that returns.
    if (current) {
        layout->removeWidget(current);
        current->hide();
        current->deleteLater();
    }
    shown = wanted;
    switch (wanted) {
    case Shown::Login: {
        auto* login = new LoginPage(
            guarded(this, [this](std::optional<QJsonObject> user) { onLoggedIn(std::move(user)); }), this);
        if (const std::optional<QString> notice = std::exchange(loginNotice, std::nullopt))
            login->showNotice(*notice);
        current = login;
        break;
    }
    case Shown::Home:
        current = new HomeShell(
            {.onLogout = guarded(this, [this] { return onLogout(); }),
             .user = currentUser,
             .onUserChanged =
                 guarded(this, [this](std::optional<QJsonObject> user) { onUserChanged(std::move(user)); }),
             .onSessionEnded = guarded(this, [this] { return onLogout(kSessionEnded); })},
            this);
        break;
    case Shown::Nothing:
        break;
    }
    layout->addWidget(current);
    current->show();
    // The screen may be built before the gate is in the window, which then focuses the gate.
    setFocusProxy(current);
    current->setFocus();
}

} // namespace tamsorel
