#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tamsorel {

class TextField;

// The sign-in screen: e-mail and password for a bearer token. It validates nothing itself;
// the service's answer decides, and its message is shown in the error box.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    using LoggedIn = std::function<void(std::optional<QJsonObject> user)>;

    static constexpr int kColumnWidth = 400;
    static constexpr int kLogoSize = 72;

    explicit LoginPage(LoggedIn onLoggedIn, QWidget* parent = nullptr);

    // Exchanges the fields for a token, stores it and hands the agent's record to the gate.
    QCoro::Task<void> login();
    // A message in the error box before the agent has tried anything (why they are here).
    void showNotice(const QString& text);

    bool isBusy() const { return busy; }
    const std::optional<QString>& error() const { return errorText; }
    bool isObscured() const { return obscure; }

    // The e-mail's host part of the caption: the service's domain name.
    static QString caption();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeEye();
    void submitFromPassword();
    void toggleObscure();
    void apply();

    LoggedIn onLoggedIn;

    // State; the two fields hold their own text.
    std::optional<QString> errorText;
    bool busy = false;
    bool obscure = true;

    TextField* email = nullptr;
    TextField* password = nullptr;
    QToolButton* eye = nullptr;
    QLabel* errorBox = nullptr;
    QWidget* balance = nullptr;
    QPushButton* loginButton = nullptr;
};

} // namespace tamsorel
