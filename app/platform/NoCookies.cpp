#include "platform/NoCookies.h"

#include <QNetworkAccessManager>

namespace tamsorel {

void NoCookies::install(QNetworkAccessManager& manager) {
    // The manager takes ownership of the jar.
    manager.setCookieJar(new NoCookies(&manager));
}

} // namespace tamsorel
