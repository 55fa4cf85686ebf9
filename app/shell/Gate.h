#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace tamsorel {

// The root's home screen: shows the home shell at once when a token was stored and the sign-in
// screen otherwise, then checks the token (back to the sign-in screen when there is none) and
// fetches the agent's record; switches between the two at sign-in and sign-out. Each switch
// shows a fresh screen.
class Gate : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSessionEnded =
        QStringLiteral("Your session has ended. Please sign in again.");

    explicit Gate(QWidget* parent = nullptr);

    // True while the stored token is being checked and the agent's record fetched.
    bool isLoading() const { return loading; }
    bool isSignedIn() const { return signedIn; }
    const std::optional<QJsonObject>& user() const { return currentUser; }
    // The screen on show: the LoginPage or the HomeShell.
    QWidget* screen() const { return current; }

private:
    enum class Shown { Nothing, Login, Home };

    QCoro::Task<void> boot();
    void onLoggedIn(std::optional<QJsonObject> user);
    void onUserChanged(std::optional<QJsonObject> user);
    // Signs out on this device; `notice` is what the sign-in screen then tells the agent.
    QCoro::Task<void> onLogout(std::optional<QString> notice = std::nullopt);
    void apply();

    bool loading = false;
    bool signedIn = false;
    // Counts sign-ins and sign-outs: what the start-up check learnt does not undo one of them.
    quint64 switches = 0;
    std::optional<QJsonObject> currentUser;
    std::optional<QString> loginNotice;

    QVBoxLayout* layout = nullptr;
    QPointer<QWidget> current;
    Shown shown = Shown::Nothing;
};

} // namespace tamsorel
