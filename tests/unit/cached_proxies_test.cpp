// The system's proxy answers kept per address for a while, and asked anew after that, after a
// change of network, and for any other address.
#include "platform/CachedProxies.h"

#include <QNetworkProxy>
#include <QTest>

using namespace tamsorel;

namespace {

constexpr qint64 kKeptMs = std::chrono::milliseconds(CachedProxies::kKeptFor).count();

// A step of a row: an address to ask for, "+MS" to let time pass, or "forget".
using Steps = QStringList;

QString stats(int i = 0) {
    return QStringLiteral("https://service.example/api/stats?n=%1").arg(i);
}

} // namespace

class CachedProxiesTest : public QObject {
    Q_OBJECT
private slots:
    void asksTheSystemOnlyWhenItMust_data() {
        QTest::addColumn<Steps>("steps");
        // How often the system was asked, and which of its answers the last step got.
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("answerOf");

        const QString list = QStringLiteral("https://service.example/api/conversations?status=open");
        QTest::newRow("the same address again") << Steps{stats(), stats(), stats()} << 1 << 1;
        QTest::newRow("two addresses in turn") << Steps{stats(), list, stats(), list} << 2 << 2;
        QTest::newRow("same host, other path")
            << Steps{stats(), QStringLiteral("https://service.example/api/other")} << 2 << 2;
        QTest::newRow("other scheme")
            << Steps{stats(), QStringLiteral("http://service.example/api/stats?n=0")} << 2 << 2;
        QTest::newRow("just before the time is up")
            << Steps{stats(), QStringLiteral("+%1").arg(kKeptMs - 1), stats()} << 1 << 1;
        QTest::newRow("once the time is up")
            << Steps{stats(), QStringLiteral("+%1").arg(kKeptMs), stats()} << 2 << 2;
        QTest::newRow("the new answer is kept in turn")
            << Steps{stats(), QStringLiteral("+%1").arg(kKeptMs), stats(), QStringLiteral("+1"), stats()} << 2
            << 2;
        QTest::newRow("after a change of network")
            << Steps{stats(), QStringLiteral("forget"), stats()} << 2 << 2;

        Steps many;
        for (int i = 0; i <= CachedProxies::kMostAddresses; ++i)
            many.append(stats(i));
        QTest::newRow("one address too many: all are asked anew")
            << (many + Steps{stats(1)}) << static_cast<int>(CachedProxies::kMostAddresses) + 2
            << static_cast<int>(CachedProxies::kMostAddresses) + 2;
        many.removeLast();
        QTest::newRow("as many as are kept")
            << (many + Steps{stats(1)}) << static_cast<int>(CachedProxies::kMostAddresses) << 2;
    }

    void asksTheSystemOnlyWhenItMust() {
        QFETCH(Steps, steps);
        QFETCH(int, asked);
        QFETCH(int, answerOf);

        // Each answer of the system names a proxy of its own, so that the test sees which one
        // was handed out.
        int calls = 0;
        qint64 now = 1'000'000;
        CachedProxies proxies(
            [&calls](const QNetworkProxyQuery&) {
                ++calls;
                return QList<QNetworkProxy>{
                    QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy%1").arg(calls), 3128),
                    QNetworkProxy(QNetworkProxy::NoProxy)};
            },
            [&now] { return now; });

        QList<QNetworkProxy> last;
        for (const QString& step : steps) {
            if (step == QLatin1String("forget"))
                proxies.forgetAll();
            else if (step.startsWith(QLatin1Char('+')))
                now += step.mid(1).toLongLong();
            else
                last = proxies.queryProxy(QNetworkProxyQuery(QUrl(step)));
        }
        QCOMPARE(calls, asked);
        QCOMPARE(last.size(), 2);
        QCOMPARE(last.first().hostName(), QStringLiteral("proxy%1").arg(answerOf));
        QCOMPARE(last.last().type(), QNetworkProxy::NoProxy);
    }

    // By default the system is asked as Qt asks it: its proxy for the service, none for a
    // loopback address (the dev service).
    void asksTheSystemByDefault() {
#if !defined(Q_OS_LINUX)
        QSKIP("the proxy is set through the environment on Linux only");
#endif
        if (!QNetworkProxyFactory::usesSystemConfiguration())
            QSKIP("this Qt does not ask the system for its proxy");
        qputenv("http_proxy", "http://proxy.invalid:3128");
        CachedProxies proxies;
        const QList<QNetworkProxy> remote =
            proxies.queryProxy(QNetworkProxyQuery(QUrl(QStringLiteral("http://service.example/api/stats"))));
        const QList<QNetworkProxy> loopback =
            proxies.queryProxy(QNetworkProxyQuery(QUrl(QStringLiteral("http://127.0.0.1:8787/api/stats"))));
        qunsetenv("http_proxy");
        QVERIFY(!remote.isEmpty());
        QCOMPARE(remote.first().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(remote.first().hostName(), QStringLiteral("proxy.invalid"));
        QCOMPARE(loopback.size(), 1);
        QCOMPARE(loopback.first().type(), QNetworkProxy::NoProxy);
    }
};

QTEST_GUILESS_MAIN(CachedProxiesTest)
#include "cached_proxies_test.moc"
