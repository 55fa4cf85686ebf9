#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

class QNetworkAccessManager;

namespace tamsorel {

// A cookie jar that keeps nothing. The service is token-based, and picture hosts have no
// business tracking the agent: cookies they set are neither stored nor sent back, so nothing
// of a session outlives a sign-out.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
    bool updateCookie(const QNetworkCookie&) override { return false; }

    // Gives `manager` a jar of this kind.
    static void install(QNetworkAccessManager& manager);
};

} // namespace tamsorel
