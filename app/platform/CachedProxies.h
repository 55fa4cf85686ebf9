#pragma once

#include <QHash>
#include <QNetworkProxyFactory>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>

class QNetworkAccessManager;

namespace tamsorel {

// The system's proxy for an address, asked once and then kept for a while. Qt asks the system
// (libproxy on Linux: its own thread, configuration files, and a proxy script where one is set)
// again for every request, that is several times a second while the program polls, for an
// answer that changes only when the agent changes the proxy settings or the network.
class CachedProxies final : public QNetworkProxyFactory {
public:
    using Lookup = std::function<QList<QNetworkProxy>(const QNetworkProxyQuery&)>;
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    // How long the system's answer stands: a change of the proxy settings reaches the program
    // within this time, and at once after a change of network (`forgetAll`).
    static constexpr std::chrono::seconds kKeptFor{60};
    // Addresses kept at once; the program asks for a handful, and all of them are dropped when
    // this many were kept.
    static constexpr qsizetype kMostAddresses = 64;

    // By default the system is asked as Qt would ask it (which also keeps loopback addresses
    // away from any proxy) on the steady clock; tests hand in their own.
    explicit CachedProxies(Lookup lookup = &QNetworkProxyFactory::proxyForQuery, Clock clock = steadyMs);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;
    void forgetAll();

    // Gives `manager` a factory of this kind and returns it (the manager owns it).
    static CachedProxies* install(QNetworkAccessManager& manager);

private:
    static qint64 steadyMs();

    struct Kept {
        QList<QNetworkProxy> proxies;
        qint64 askedAtMs = 0;
    };

    Lookup lookup;
    Clock clock;
    std::mutex mutex;
    QHash<QString, Kept> kept;
};

} // namespace tamsorel
