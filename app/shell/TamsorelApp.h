#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QMainWindow;

namespace tamsorel {

class Gate;

// The root of the interface: carries the theme for every screen below it and shows the gate.
class TamsorelApp : public QWidget {
    Q_OBJECT
public:
    explicit TamsorelApp(QWidget* parent = nullptr);

    Gate* gate() const { return gateScreen; }

private:
    Gate* gateScreen = nullptr;
};

// Puts the window in shape: title, size, centred, minimum size, white, the normal title bar
// with all its buttons, shown and focused.
void applyWindowOptions(QMainWindow& window);

// The app library's entry point, run by the host once it has created the application and the
// window and installed the platform services. `baseUrl` is the service address the host was
// built with. Completes once the root is on screen.
QCoro::Task<void> runApp(QMainWindow& window, QString baseUrl,
                         std::function<void(QMainWindow&)> windowSetup = applyWindowOptions);

} // namespace tamsorel
