// The program's start and end, shared by the executable and the start-up benchmark.
#include "HostMain.h"

#include "SoundKeeper.h"
#include "alerts/AgentSounds.h"
#include "alerts/SoundChain.h"
#include "platform/Async.h"
#include "platform/KeychainSecretStore.h"
#include "platform/LauncherBadge.h"
#include "platform/Platform.h"
#include "platform/SettingsPreferences.h"
#include "platform/SystemEvents.h"
#include "shell/TamsorelApp.h"
#include "ui/AfterFrame.h"

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace tamsorel {
namespace {

int quitPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    // Only what is safe in a signal handler: one write; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

// A polite end (the session logs out, `kill`, Ctrl+C in a terminal) quits through the event
// loop, so that the number on the dock or task bar icon is taken away as on a normal quit.
void quitOnTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(quitPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

int runHost(int argc, char* argv[], const QString& baseUrl,
            const std::function<void(QApplication&)>& beforeLoop, const ApplicationMaker& makeApplication) {
    const std::unique_ptr<QApplication> application =
        makeApplication ? makeApplication(argc, argv) : std::make_unique<QApplication>(argc, argv);
    QApplication& app = *application;
    QApplication::setApplicationName(QStringLiteral("Tamsorel"));
    QApplication::setOrganizationName(QStringLiteral("Tamsorel"));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tamsorel.Tamsorel"));
    // Closing the main window quits the application, on macOS too.
    QApplication::setQuitOnLastWindowClosed(true);
    quitOnTerminationSignals();

    Platform::installPreferences(std::make_unique<SettingsPreferences>());
    Platform::installSecrets(std::make_unique<KeychainSecretStore>());
    Platform::installLauncherBadge(makePlatformLauncherBadge());
    Platform::installSystemEvents(makePlatformSystemEvents());
    Platform::installSystemAppearance(makePlatformSystemAppearance());

    // The native sound channel, and the alert sounds played through it and the other players.
    const std::unique_ptr<SoundKeeper> soundKeeper = makeSystemSoundKeeper();
    const SoundChannelHost soundChannel(*soundKeeper);
    SoundChain sounds(SoundChain::systemParts());
    AgentSounds::setSoundOutput(&sounds);

    QMainWindow window;
    startDetached(runApp(window, baseUrl));
    // After the first frame, and after what that frame lets go first (the token read).
    runAfterNextFrame(&window, [keeper = soundKeeper.get()] {
        QTimer::singleShot(0, qApp, [keeper] {
            Platform::systemEvents().listen();
            keeper->prepare();
        });
    });
    if (beforeLoop)
        beforeLoop(app);
    const int result = QApplication::exec();
    // A dock keeps the last number it heard, also after the program is gone.
    Platform::installLauncherBadge(nullptr);
    AgentSounds::setSoundOutput(nullptr);
    return result;
}

} // namespace tamsorel
