#include "shell/TamsorelApp.h"

#include "alerts/AgentSounds.h"
#include "alerts/SettingsStore.h"
#include "api/Api.h"
#include "platform/Async.h"
#include "shell/Gate.h"
#include "ui/AfterFrame.h"
#include "ui/AppearanceChoice.h"
#include "ui/Brand.h"
#include "ui/Theme.h"

#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr QSize kInitialSize{1280, 820};
constexpr QSize kMinimumSize{960, 640};

} // namespace

TamsorelApp::TamsorelApp(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tamsorelApp"));
    // Dates and numbers read the same whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    appearance::start();
    theme::followStyleSheet(this, [] { return theme::styleSheet(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    gateScreen = new Gate(this);
    layout->addWidget(gateScreen);
    // Whoever focuses the root focuses the screen on show (the sign-in screen's Email field).
    setFocusProxy(gateScreen);
}

void applyWindowOptions(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("Tamsorel"));
    // Not needed for the first frame: decoding the icon and handing it to the window system
    // takes longer than building the sign-in screen's fields. It waits one more turn, so that
    // the token read that the first frame lets go is under way first.
    runAfterNextFrame(&window, [target = QPointer<QMainWindow>(&window)] {
        if (target)
            QTimer::singleShot(0, target, [target] { target->setWindowIcon(QIcon(brand::appIcon())); });
    });
    window.setMinimumSize(kMinimumSize);
    window.resize(kInitialSize);
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - QRect(QPoint(), kInitialSize).center());
    theme::follow(&window, [target = &window] {
        QPalette palette = target->palette();
        palette.setColor(QPalette::Window, theme::pageBackground);
        target->setPalette(palette);
    });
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
    // The keychain takes a few hundred milliseconds to answer; the first screen does not wait
    // for it (the gate goes by the note that a token was stored), so it is asked after.
    Api::holdTokenReads();
    // The switches come from the preferences at once; the service's sound switch follows once
    // the token is known, and until then the stored one stands.
    startDetached(SettingsStore::instance().load());

    // Without the window manager's help the program still runs, in the window as it is.
    try {
        if (windowSetup)
            windowSetup(window);
    } catch (...) {
    }
    if (target && !target->isVisible())
        target->show();

    if (!target)
        co_return;
    auto* root = new TamsorelApp(target);
    target->setCentralWidget(root);
    target->centralWidget()->setFocus();
    // The token is read once the first frame is on show (the inbox waits for it). The sign-in
    // screen reads the alert sounds in now; the inbox does once its first list is on show.
    runAfterNextFrame(target, [root = QPointer<TamsorelApp>(root)] {
        Api::releaseTokenReads();
        if (root && !root->gate()->isSignedIn())
            startDetached(AgentSounds::init());
    });
    co_return;
}

} // namespace tamsorel
