/*
 * Parses an address, checks it and passes it to the desktop's URL opener.
 */
#include "platform/OpenExternal.h"

#include <QDesktopServices>
#include <QUrl>

namespace tamsorel {

bool openExternal(const QString& url) {
    const QUrl address(url.trimmed(), QUrl::TolerantMode);
    // "example.com" without a scheme parses as a path, so its empty host ends here.
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    QDesktopServices::openUrl(address);
    return true;
}

} // namespace tamsorel
