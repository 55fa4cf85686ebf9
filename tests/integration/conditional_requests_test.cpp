// The request layer's conditional polls against a real HTTP server on loopback: the tag of an
// answer is kept and named in the next poll, a 304 stands for the answer kept, and whatever
// does not add up is a failure like any other bad answer.
#include "api/Api.h"
#include "api/Errors.h"
#include "api/PollChannel.h"
#include "platform/Async.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QJsonDocument>
#include <QTest>
#include <cstring>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;

namespace {

enum class Outcome { Decoded, Kept, Fails };
enum class SignOut { No, Before, WhileAsked };

// One poll: what the service answers, the If-None-Match the poll must carry (empty: none) and
// what the caller gets.
struct Poll {
    int status = 200;
    QByteArray tag; // sent as ETag when not empty
    QByteArray body;
    QByteArray expectNamed;
    Outcome outcome = Outcome::Decoded;
    SignOut signOut = SignOut::No;
};

Poll answered(QByteArray tag, QByteArray body, QByteArray expectNamed = {}) {
    return {200, std::move(tag), std::move(body), std::move(expectNamed), Outcome::Decoded};
}
Poll notModified(QByteArray expectNamed, Outcome outcome, SignOut signOut = SignOut::No) {
    return {304, {}, {}, std::move(expectNamed), outcome, signOut};
}

} // namespace

Q_DECLARE_METATYPE(QList<Poll>)

class ConditionalRequestsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHttpServer> server;

private slots:
    // Polls go over the request layer's own connections, or through the shared client where
    // those are not used (behind a proxy, for instance): both keep the same rules.
    void initTestCase_data() {
        QTest::addColumn<bool>("ownConnections");
        QTest::newRow("own connections") << true;
        QTest::newRow("shared client") << false;
    }
    // Every case starts signed in, without any kept tag.
    void init() {
        QFETCH_GLOBAL(bool, ownConnections);
        PollChannel::setEnabled(ownConnections);
        server = startScriptedService(QStringLiteral("tok"));
    }
    void cleanup() { server.reset(); }
    void cleanupTestCase() { PollChannel::setEnabled(true); }

    void polls_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<Poll>>("polls");
        const QString list = QStringLiteral("/api/conversations?status=open");
        const QByteArray one = R"({"conversations":[{"id":1}]})";
        const QByteArray two = R"({"conversations":[{"id":2}]})";

        QTest::newRow("tag kept and named, 304 gives the answer kept")
            << list
            << QList<Poll>{answered("\"v1\"", one), notModified("\"v1\"", Outcome::Kept),
                           notModified("\"v1\"", Outcome::Kept)};
        QTest::newRow("counters and messages poll the same way")
            << QStringLiteral("/api/stats")
            << QList<Poll>{answered("\"s\"", R"({"open":3})"), notModified("\"s\"", Outcome::Kept)};
        QTest::newRow("a conversation's messages")
            << QStringLiteral("/api/conversations/7/messages")
            << QList<Poll>{answered("\"m\"", R"({"messages":[]})"), notModified("\"m\"", Outcome::Kept)};
        QTest::newRow("weak tag") << list
                                  << QList<Poll>{answered("W/\"w1\"", one),
                                                 notModified("W/\"w1\"", Outcome::Kept)};
        QTest::newRow("no tag: every poll plain")
            << list << QList<Poll>{answered({}, one), answered({}, two), answered({}, one)};
        QTest::newRow("304 to a poll that named no tag fails")
            << list << QList<Poll>{answered({}, one), notModified({}, Outcome::Fails)};
        QTest::newRow("a new answer's tag replaces the old one")
            << list
            << QList<Poll>{answered("\"v1\"", one), answered("\"v2\"", two, "\"v1\""),
                           notModified("\"v2\"", Outcome::Kept)};
        QTest::newRow("an answer without a tag forgets it")
            << list
            << QList<Poll>{answered("\"v1\"", one), answered({}, two, "\"v1\""),
                           notModified({}, Outcome::Fails)};
        QTest::newRow("a malformed tag is not named")
            << list << QList<Poll>{answered("v1", one), answered("\"a b\"", two), answered({}, one)};
        QTest::newRow("an error answer keeps the tag")
            << list
            << QList<Poll>{answered("\"v1\"", one),
                           {500, {}, R"({"message":"busy"})", "\"v1\"", Outcome::Fails},
                           notModified("\"v1\"", Outcome::Kept)};
        QTest::newRow("sign-out forgets every tag")
            << list << QList<Poll>{answered("\"v1\"", one), notModified({}, Outcome::Fails, SignOut::Before)};
        QTest::newRow("a 304 that arrives after the sign-out fails")
            << list
            << QList<Poll>{answered("\"v1\"", one),
                           notModified("\"v1\"", Outcome::Fails, SignOut::WhileAsked)};
        QTest::newRow("reads that do not poll are never conditional")
            << QStringLiteral("/api/me")
            << QList<Poll>{answered("\"u\"", R"({"user":{}})"), notModified({}, Outcome::Fails)};
    }

    void polls() {
        QFETCH(QString, path);
        QFETCH(QList<Poll>, polls);
        qsizetype at = 0;
        server->setHandler([&polls, &at](const TestHttpServer::Request&) {
            const Poll& poll = polls.at(at);
            // The sign-out happens while the poll waits for its answer.
            if (poll.signOut == SignOut::WhileAsked)
                startDetached(Api::saveToken(std::nullopt));
            Reply reply;
            reply.status = poll.status;
            reply.body = poll.body;
            if (!poll.tag.isEmpty())
                reply.headers.append({"ETag", poll.tag});
            return reply;
        });

        std::optional<QJsonObject> lastAnswer;
        for (at = 0; at < polls.size(); ++at) {
            const Poll& poll = polls.at(at);
            if (poll.signOut == SignOut::Before)
                await(Api::saveToken(std::nullopt));
            std::optional<QJsonObject> answer;
            std::exception_ptr failure;
            try {
                answer = await(Api::get(path));
            } catch (...) {
                failure = std::current_exception();
            }
            const QByteArray step = "poll " + QByteArray::number(at + 1);
            QCOMPARE(server->requests().size(), at + 1);
            const TestHttpServer::Request& sent = server->requests().at(at);
            QVERIFY2(sent.hasHeader("if-none-match") == !poll.expectNamed.isEmpty(), step);
            QCOMPARE(sent.header("if-none-match"), poll.expectNamed);
            switch (poll.outcome) {
            case Outcome::Decoded:
                QVERIFY2(answer, step);
                QCOMPARE(*answer, QJsonDocument::fromJson(poll.body).object());
                lastAnswer = answer;
                break;
            case Outcome::Kept:
                QVERIFY2(answer && lastAnswer, step);
                // The very object of the answer before: nothing was decoded.
                QVERIFY2(sameStorage(*answer, *lastAnswer), step);
                break;
            case Outcome::Fails:
                QVERIFY2(failure, step);
                try {
                    std::rethrow_exception(failure);
                } catch (const MessageError& error) {
                    if (poll.status == 304)
                        QCOMPARE(error.message(), QStringLiteral("Request failed (304)"));
                } catch (...) {
                    QFAIL("not an error answer");
                }
                break;
            }
        }
    }

    void tagsAreKeptPerAddress() {
        // Two lists polled in turn: each names its own tag.
        server->setHandler([](const TestHttpServer::Request& request) {
            Reply reply;
            if (request.hasHeader("if-none-match")) {
                reply.status = 304;
                reply.body.clear();
            } else {
                reply.body = R"({"conversations":[]})";
                reply.headers.append({"ETag", "\"" + request.path.split('=').last() + "\""});
            }
            return reply;
        });
        const QString open = QStringLiteral("/api/conversations?status=open");
        const QString closed = QStringLiteral("/api/conversations?status=closed");
        const QJsonObject openAnswer = await(Api::get(open));
        const QJsonObject closedAnswer = await(Api::get(closed));
        QVERIFY(sameStorage(await(Api::get(open)), openAnswer));
        QVERIFY(sameStorage(await(Api::get(closed)), closedAnswer));
        QCOMPARE(server->requests().at(2).header("if-none-match"), QByteArray("\"open\""));
        QCOMPARE(server->requests().at(3).header("if-none-match"), QByteArray("\"closed\""));
    }
};

QTEST_GUILESS_MAIN(ConditionalRequestsTest)
#include "conditional_requests_test.moc"
