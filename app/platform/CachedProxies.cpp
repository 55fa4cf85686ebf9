#include "platform/CachedProxies.h"

#include "platform/Timing.h"

#include <QNetworkAccessManager>

namespace tamsorel {

CachedProxies::CachedProxies(Lookup lookup, Clock clock)
    : lookup(std::move(lookup))
    , clock(std::move(clock)) {}

QList<QNetworkProxy> CachedProxies::queryProxy(const QNetworkProxyQuery& query) {
    // The whole address: a proxy script may choose by path as well as by host.
    const QString key = QString::number(query.queryType()) + QLatin1Char(' ') + query.protocolTag() +
                        QLatin1Char(' ') + query.url().toString(QUrl::FullyEncoded);
    const qint64 now = clock();
    {
        const std::lock_guard lock(mutex);
        const auto found = kept.constFind(key);
        if (found != kept.cend() && now - found->askedAtMs < Timing::scaled(kKeptFor).count())
            return found->proxies;
    }
    // Asked without the lock: the system may take its time, and nothing here waits for it.
    QList<QNetworkProxy> proxies = lookup(query);
    const std::lock_guard lock(mutex);
    if (kept.size() >= kMostAddresses)
        kept.clear();
    kept.insert(key, Kept{proxies, now});
    return proxies;
}

void CachedProxies::forgetAll() {
    const std::lock_guard lock(mutex);
    kept.clear();
}

CachedProxies* CachedProxies::install(QNetworkAccessManager& manager) {
    auto* factory = new CachedProxies();
    manager.setProxyFactory(factory);
    return factory;
}

qint64 CachedProxies::steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace tamsorel
