// The tamsorel executable: creates the application and its main window, installs the
// platform services the app library runs on, and starts the app with the service address it
// was built with. The shipped program takes that address from nowhere else.
#include "HostMain.h"

#include <QString>

int main(int argc, char* argv[]) {
    return tamsorel::runHost(argc, argv, QStringLiteral(TAMSOREL_BASE_URL));
}
