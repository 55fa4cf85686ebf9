#include "shell/TamsorelApp.h"

#include "alerts/AgentSounds.h"
#include "alerts/SettingsStore.h"
#include "api/Api.h"
#include "platform/Async.h"
#include "platform/Timing.h"
#include "shell/Gate.h"
#include "ui/AfterFrame.h"
#include "ui/Brand.h"
#include "ui/Theme.h"

#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr QSize kInitialSize{1280, 820};
constexpr QSize kMinimumSize{960, 640};
// How long start-up waits for the settings before it shows the first screen.
constexpr std::chrono::milliseconds kSettingsWait{2000};

} // namespace

TamsorelApp::TamsorelApp(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tamsorelApp"));
    // Dates and numbers read the same whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setStyleSheet(theme::styleSheet());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    gateScreen = new Gate(this);
    layout->addWidget(gateScreen);
    // Whoever focuses the root focuses the screen on show (the sign-in screen's Email field).
    setFocusProxy(gateScreen);
}

void applyWindowOptions(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("Tamsorel"));
    window.setWindowIcon(QIcon(brand::appIcon()));
    window.setMinimumSize(kMinimumSize);
    window.resize(kInitialSize);
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - QRect(QPoint(), kInitialSize).center());
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme::pageBackground);
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    // The normal title bar: minimizable, maximizable, closable, resizable.
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    if (window.isMinimized())
        window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
    window.setFocus();
}

QCoro::Task<void> runApp(QMainWindow& window, QString baseUrl,
                         std::function<void(QMainWindow&)> windowSetup) {
    QPointer<QMainWindow> target(&window);
    Api::setBaseUrl(baseUrl);
    // Started first: the keychain answers (the settings need the token) while the window maps.
    QCoro::Task<void> settings = SettingsStore::instance().load();

    // Without the window manager's help the program still runs, in the window as it is.
    try {
        if (windowSetup)
            windowSetup(window);
    } catch (...) {
    }
    if (target && !target->isVisible())
        target->show();

    // A failed load leaves the switches at their defaults. A service that does not answer
    // does not keep the window empty: the load goes on in the background and the switches
    // follow when it ends.
    co_await startAndWaitAtMost(std::move(settings), Timing::scaled(kSettingsWait));

    if (!target)
        co_return;
    target->setCentralWidget(new TamsorelApp(target));
    target->centralWidget()->setFocus();
    // The sound player loads its multimedia plugins: not before the first screen is on show.
    runAfterNextFrame(target, [] { startDetached(AgentSounds::init()); });
}

} // namespace tamsorel
