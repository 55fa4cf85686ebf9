// The tamsorel executable: creates the application and its main window, installs the
// platform services the app library runs on, and hands over the service address it was
// built with.
#include "api/Api.h"
#include "platform/KeychainSecretStore.h"
#include "platform/Platform.h"
#include "platform/SettingsPreferences.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamsorel"));
    QApplication::setOrganizationName(QStringLiteral("Tamsorel"));

    tamsorel::Platform::installPreferences(std::make_unique<tamsorel::SettingsPreferences>());
    tamsorel::Platform::installSecrets(std::make_unique<tamsorel::KeychainSecretStore>());
    tamsorel::Api::setBaseUrl(QStringLiteral(TAMSOREL_BASE_URL));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tamsorel"));
    window.setMinimumSize(960, 640);
    window.resize(1280, 820);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setCentralWidget(new QWidget(&window));
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    window.raise();
    window.activateWindow();
    return QApplication::exec();
}
