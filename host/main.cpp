// The tamsorel executable: creates the application and its main window, installs the
// platform services the app library runs on, and starts the app with the service address it
// was built with. The shipped program takes that address from nowhere else.
#include "platform/Async.h"
#include "platform/KeychainSecretStore.h"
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

    tamsorel::Platform::installPreferences(std::make_unique<tamsorel::SettingsPreferences>());
    tamsorel::Platform::installSecrets(std::make_unique<tamsorel::KeychainSecretStore>());

    // Closing the main window quits the application.
    QMainWindow window;
    tamsorel::startDetached(tamsorel::runApp(window, QStringLiteral(TAMSOREL_BASE_URL)));
    return QApplication::exec();
}
