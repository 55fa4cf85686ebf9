// The polls over the request layer's own kept connections, against a real HTTP server on
// loopback: which reads go there, what is left to the shared client, and how a kept connection
// ends.
#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/PollChannel.h"
#include "platform/Async.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;

Q_DECLARE_METATYPE(QList<Reply>)

namespace {

Reply numbered(int n, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    return Reply{.body = "{\"n\":" + QByteArray::number(n) + "}", .headers = std::move(headers)};
}

int numberIn(const QJsonObject& answer) {
    return answer.value(QStringLiteral("n")).toInt();
}

} // namespace

class PollChannelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHttpServer> server;
    // What the shared client finished.
    std::unique_ptr<QSignalSpy> shared;

private slots:
    void init() {
        server = startScriptedService(QStringLiteral("tok-7"));
        shared = std::make_unique<QSignalSpy>(&Api::client(), &QNetworkAccessManager::finished);
    }
    void cleanup() {
        PollChannel::abortAll();
        server.reset();
    }

    // The counters, the list and the open conversation go one after the other over one
    // connection, without Qt's client; a read that does not poll still goes through it.
    void pollsShareOneKeptConnection() {
        for (int round = 0; round < 3; ++round) {
            await(Api::get(endpoints::stats()));
            await(Api::get(endpoints::conversations(QStringLiteral("open"))));
            await(Api::get(QStringLiteral("/api/conversations/12/messages")));
        }
        QCOMPARE(server->requests().size(), 9);
        QCOMPARE(server->connectionsAccepted(), 1);
        QCOMPARE(shared->size(), 0);
        const TestHttpServer::Request& first = server->requests().constFirst();
        QCOMPARE(first.method, QByteArray("GET"));
        QCOMPARE(first.path, QByteArray("/api/stats"));
        QCOMPARE(first.header("host"), "127.0.0.1:" + QByteArray::number(server->port()));
        QCOMPARE(first.header("authorization"), QByteArray("Bearer tok-7"));
        QCOMPARE(first.header("accept"), QByteArray("application/json"));
        QCOMPARE(first.header("accept-encoding"), QByteArray("gzip"));
        QCOMPARE(server->requests().at(1).path, QByteArray("/api/conversations?status=open"));

        await(Api::get(QStringLiteral("/api/me")));
        QCOMPARE(shared->size(), 1);
    }

    // An answer that closes its connection is read to its end; the next poll opens another.
    void aClosingAnswerEndsItsConnection() {
        server->enqueue(numbered(1, {{"Connection", "close"}}));
        server->enqueue(numbered(2));
        QCOMPARE(numberIn(await(Api::get(endpoints::stats()))), 1);
        QCOMPARE(numberIn(await(Api::get(endpoints::stats()))), 2);
        QCOMPARE(server->connectionsAccepted(), 2);
        QCOMPARE(shared->size(), 0);
    }

    // A kept connection the service closed while the program waited fails before a byte of
    // the answer: the poll goes again at once on a new connection, without the pause of a retry.
    void aKeptConnectionFoundClosedIsReplacedAtOnce() {
        ScaledTime slow(100); // a retry would wait 50 s
        server->enqueue(numbered(1));
        server->enqueue(Reply{.drop = true});
        server->enqueue(numbered(2));
        QCOMPARE(numberIn(await(Api::get(endpoints::stats()))), 1);
        std::optional<QJsonObject> second;
        startDetached([](std::optional<QJsonObject>* answer) -> QCoro::Task<void> {
            answer->emplace(co_await Api::get(endpoints::stats()));
        }(&second));
        QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), 10'000);
        QCOMPARE(numberIn(*second), 2);
        QCOMPARE(server->requests().size(), 3);
        QCOMPARE(server->connectionsAccepted(), 2);
        QCOMPARE(shared->size(), 0);
    }

    // What this channel does not read goes to the shared client, which gives its own answer.
    void leftToTheSharedClient_data() {
        QTest::addColumn<QList<Reply>>("script");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("sharedReplies");
        const Reply again{.status = 302, .body = {}, .location = "/api/stats?again"};
        QTest::newRow("redirect") << QList<Reply>{again, again, numbered(2)} << 3 << 1;
        QTest::newRow("folded header line")
            << QList<Reply>{Reply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: a\r\n b\r\n\r\n{}"},
                            numbered(2)}
            << 2 << 1;
        QTest::newRow("not HTTP/1.x")
            << QList<Reply>{Reply{.raw = "HTTP/2 200\r\n\r\n"}, numbered(2)} << 2 << 1;
        QTest::newRow("conflicting lengths")
            << QList<Reply>{Reply{.raw =
                                      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}"},
                            numbered(2)}
            << 2 << 1;
    }
    void leftToTheSharedClient() {
        QFETCH(QList<Reply>, script);
        QFETCH(int, requests);
        QFETCH(int, sharedReplies);
        for (const Reply& reply : script)
            server->enqueue(reply);
        QCOMPARE(numberIn(await(Api::get(endpoints::stats()))), 2);
        QCOMPARE(server->requests().size(), requests);
        QCOMPARE(shared->size(), sharedReplies);
    }

    // A service that cannot be reached fails as it does through the shared client, which makes
    // both attempts itself.
    void anUnreachableServiceFailsAsBefore() {
        Api::setBaseUrl(unreachableBaseUrl());
        ScaledTime fast(0.01);
        const auto error = failureOf(Api::get(endpoints::stats()));
        QCOMPARE(networkErrorKind(error), QNetworkReply::ConnectionRefusedError);
        QCOMPARE(shared->size(), 2);
        QCOMPARE(PollChannel::openConnections(), 0);
    }

    // After a change of network a poll that waits is given up at once, as the shared client's
    // reads are, and its connection goes.
    void aWaitingPollIsGivenUpOnANetworkChange() {
        server->setFallback(Reply{.noAnswer = true});
        std::exception_ptr failure;
        bool done = false;
        startDetached([](std::exception_ptr* failure, bool* done) -> QCoro::Task<void> {
            try {
                co_await Api::get(endpoints::stats());
            } catch (...) {
                *failure = std::current_exception();
            }
            *done = true;
        }(&failure, &done));
        QTRY_COMPARE(server->requests().size(), 1);
        Api::abortWaitingReads();
        QTRY_VERIFY(done);
        QCOMPARE(networkErrorKind(failure), QNetworkReply::OperationCanceledError);
        QCOMPARE(server->requests().size(), 1);
        QTRY_COMPARE(PollChannel::openConnections(), 0);
    }

    void whatGoesHere_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("proxy");
        QTest::addColumn<QByteArray>("headerValue");
        QTest::addColumn<bool>("taken");
        const int none = QNetworkProxy::NoProxy;
        QTest::newRow("https, direct")
            << "https://chat.example.com/api/stats" << none << QByteArray("x") << true;
        QTest::newRow("loopback http")
            << "http://127.0.0.1:8787/api/stats" << none << QByteArray("x") << true;
        QTest::newRow("through an HTTP proxy") << "https://chat.example.com/api/stats"
                                               << int(QNetworkProxy::HttpProxy) << QByteArray("x") << false;
        QTest::newRow("through SOCKS") << "https://chat.example.com/api/stats"
                                       << int(QNetworkProxy::Socks5Proxy) << QByteArray("x") << false;
        QTest::newRow("default proxy, none set")
            << "https://chat.example.com/api/stats" << int(QNetworkProxy::DefaultProxy) << QByteArray("x")
            << true;
        QTest::newRow("user in the address")
            << "https://me:pw@chat.example.com/api/stats" << none << QByteArray("x") << false;
        QTest::newRow("another scheme")
            << "ftp://chat.example.com/api/stats" << none << QByteArray("x") << false;
        QTest::newRow("line break in a header")
            << "https://chat.example.com/api/stats" << none << QByteArray("x\r\nX-Injected: 1") << false;
        QTest::newRow("NUL in a header")
            << "https://chat.example.com/api/stats" << none << QByteArray("x\0y", 3) << false;
    }
    void whatGoesHere() {
        QFETCH(QString, url);
        QFETCH(int, proxy);
        QFETCH(QByteArray, headerValue);
        QFETCH(bool, taken);
        const Api::Headers headers{{"Accept", "application/json"},
                                   {"Authorization", "Bearer " + headerValue}};
        QCOMPARE(PollChannel::takes(QUrl(url), QNetworkProxy(static_cast<QNetworkProxy::ProxyType>(proxy)),
                                    headers),
                 taken);
    }

    // A kept connection closes once it has been idle for the whole limit, counted from its last
    // poll, however long it has been open. (Last: the shared client's redirect case above
    // fails now and then in Qt when it runs a second or more into the run.)
    void aConnectionClosesOnlyOnceIdleForTheLimit() {
        ScaledTime quick(0.02); // the limit is 600 ms
        QElapsedTimer open;
        open.start();
        for (int poll = 0; poll < 5; ++poll) {
            await(Api::get(endpoints::stats()));
            QTest::qWait(150);
        }
        QVERIFY(open.elapsed() > 700);
        QCOMPARE(PollChannel::openConnections(), 1);
        QCOMPARE(server->connectionsAccepted(), 1);
        QElapsedTimer idle;
        idle.start();
        QTRY_COMPARE_WITH_TIMEOUT(PollChannel::openConnections(), 0, 5'000);
        QVERIFY(idle.elapsed() >= 300);
    }
};

QTEST_GUILESS_MAIN(PollChannelTest)
#include "poll_channel_test.moc"
