#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace tamsorel {

// The root's home screen: checks once whether a token is stored, then shows the sign-in screen
// or the home shell, and switches between them at sign-in and sign-out. Each switch shows a
// fresh screen.
class Gate : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSessionEnded =
        QStringLiteral("Your session has ended. Please sign in again.");

    explicit Gate(QWidget* parent = nullptr);

    bool isLoading() const { return loading; }
    bool isSignedIn() const { return signedIn; }
    const std::optional<QJsonObject>& user() const { return currentUser; }
    // The screen on show: the spinner, the LoginPage or the HomeShell.
    QWidget* screen() const { return current; }

private:
    enum class Shown { Nothing, Spinner, Login, Home };

    QCoro::Task<void> boot();
    void onLoggedIn(std::optional<QJsonObject> user);
    void onUserChanged(std::optional<QJsonObject> user);
    // Signs out on this device; `notice` is what the sign-in screen then tells the agent.
    QCoro::Task<void> onLogout(std::optional<QString> notice = std::nullopt);
    void apply();

    bool loading = true;
    bool signedIn = false;
    std::optional<QJsonObject> currentUser;
    std::optional<QString> loginNotice;

    QVBoxLayout* layout = nullptr;
    QPointer<QWidget> current;
    Shown shown = Shown::Nothing;
};

} // namespace tamsorel
