// The tamsorel executable: creates the application and its main window, installs the
// platform services the app library runs on, and starts the app with the service address it
// was built with. The shipped program takes that address from nowhere else.
#include "SoundKeeper.h"
#include "alerts/AgentSounds.h"
#include "alerts/SoundChain.h"
#include "platform/Async.h"
#include "platform/KeychainSecretStore.h"
#include "platform/LauncherBadge.h"
#include "platform/SystemEvents.h"
#include "platform/Platform.h"
#include "platform/SettingsPreferences.h"
#include "shell/TamsorelApp.h"

#include <QApplication>
#include <QMainWindow>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamsorel"));
    QApplication::setOrganizationName(QStringLiteral("Tamsorel"));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tamsorel.Tamsorel"));
    // Closing the main window quits the application, on macOS too.
    QApplication::setQuitOnLastWindowClosed(true);

    tamsorel::Platform::installPreferences(std::make_unique<tamsorel::SettingsPreferences>());
    tamsorel::Platform::installSecrets(std::make_unique<tamsorel::KeychainSecretStore>());
    tamsorel::Platform::installLauncherBadge(tamsorel::makePlatformLauncherBadge());
    tamsorel::Platform::installSystemEvents(tamsorel::makePlatformSystemEvents());

    // The native sound channel, and the alert sounds played through it and the other players.
    const std::unique_ptr<tamsorel::SoundKeeper> soundKeeper = tamsorel::makeSystemSoundKeeper();
    const tamsorel::SoundChannelHost soundChannel(*soundKeeper);
    tamsorel::SoundChain sounds(tamsorel::SoundChain::systemParts());
    tamsorel::AgentSounds::setSoundOutput(&sounds);

    QMainWindow window;
    tamsorel::startDetached(tamsorel::runApp(window, QStringLiteral(TAMSOREL_BASE_URL)));
    const int result = QApplication::exec();
    // A dock keeps the last number it heard, also after the program is gone.
    tamsorel::Platform::installLauncherBadge(nullptr);
    tamsorel::AgentSounds::setSoundOutput(nullptr);
    return result;
}
