// The request layer against a real HTTP server on loopback: headers, answers, time limits
// and the one retry.
#include "api/Api.h"
#include "api/Errors.h"
#include "platform/Timing.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <cstring>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;

namespace {} // namespace

// Drives the Api calls over loopback HTTP and checks both ends: what the caller gets back, and
// what the server recorded as received. Qt Test runs init() before and cleanup() after each test
// function and each data row, so the request log starts fresh and counts and indexes into it are
// exact. A test scripts the server first, then awaits the call or takes its exception through
// failureOf(). Queued replies are used up in order, while a fallback repeats, which is how a retry
// or a second call meets the same answer. Functions ending in _data supply the rows that the
// function of the same name fetches.
class RequestLayerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHttpServer> server;

private slots:
    void init() { server = startScriptedService(); }
    void cleanup() { server.reset(); }

    // Six calls follow the first one here, but saving the token sends nothing, so the log holds
    // five requests. Their order is the order of the awaits, which the indexes below depend on.
    void headersByVerb() {
        await(Api::get(QStringLiteral("/api/stats")));
        await(Api::saveToken(QStringLiteral("tok-1")));
        await(Api::get(QStringLiteral("/api/me")));
        // A POST carries the token only when asked to through the auth option; the login call
        // below leaves that out. The non-ASCII key shows how the body is encoded.
        await(Api::post(QStringLiteral("/api/conversations/7/join"), {{"é", 1}}, {.auth = true}));
        await(Api::post(QStringLiteral("/api/login"), {{"email", "a@b"}}));
        await(Api::del(QStringLiteral("/api/conversations/7")));

        const auto& sent = server->requests();
        QCOMPARE(sent.size(), 5);
        // Without a token the request still goes out, without Authorization.
        QVERIFY(!sent[0].hasHeader("authorization"));
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].header("accept"), QByteArray("application/json"));
        // A GET has no body, so it declares no content type. The DELETE below does declare one,
        // although its call passes no body either.
        QVERIFY(!sent[0].hasHeader("content-type"));

        QCOMPARE(sent[1].header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(sent[2].path, QByteArray("/api/conversations/7/join"));
        QCOMPARE(sent[2].header("content-type"), QByteArray("application/json"));
        QCOMPARE(sent[2].header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(sent[2].body, QByteArray("{\"\xC3\xA9\":1}"));
        // Sign-in goes without the token even when one is stored.
        QVERIFY(!sent[3].hasHeader("authorization"));
        QCOMPARE(sent[4].method, QByteArray("DELETE"));
        QCOMPARE(sent[4].header("content-type"), QByteArray("application/json"));
        QCOMPARE(sent[4].header("authorization"), QByteArray("Bearer tok-1"));
    }

    void tokenChangesTakeEffectWithTheNextRequest() {
        await(Api::saveToken(QStringLiteral("first")));
        await(Api::get(QStringLiteral("/a")));
        // Saving nullopt removes the token. Because each save is awaited before the next get, /a
        // is sure to go out with "first" and /b with none.
        await(Api::saveToken(std::nullopt));
        await(Api::get(QStringLiteral("/b")));
        QCOMPARE(server->requests()[0].header("authorization"), QByteArray("Bearer first"));
        QVERIFY(!server->requests()[1].hasHeader("authorization"));
    }

    void answers_data() {
        // The values of a row must be streamed in the order and type of these columns. A bare
        // string literal is stored as a QString, which suits "expected", while the bodies have to
        // be wrapped as QByteArray.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // An empty body with a success status reads as an empty object, hence "{}" and no error.
        QTest::newRow("200 empty") << 200 << QByteArray() << "{}";
        QTest::newRow("401 message") << 401 << QByteArray(R"({"message":"Unauthenticated."})")
                                     << "Exception: Unauthenticated.";
        QTest::newRow("500 empty") << 500 << QByteArray() << "Exception: Request failed (500)";
        // Valid JSON that is not an object has no message to show, so the text falls back to the
        // status, just as for the empty 500.
        QTest::newRow("404 array") << 404 << QByteArray("[]") << "Exception: Request failed (404)";
    }

    void answers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        server->enqueue(Reply{.status = status, .body = body});
        // Success and failure both end up in this one string, compact JSON or the error's text, so
        // a single expected column covers all rows, and a success where an error was due shows up
        // as a mismatch.
        QString result;
        try {
            result = QString::fromUtf8(
                QJsonDocument(await(Api::get(QStringLiteral("/x")))).toJson(QJsonDocument::Compact));
        } catch (const ApiError& e) {
            result = e.text();
        }
        QCOMPARE(result, expected);
        QCOMPARE(server->requests().size(), 1); // error statuses are answers: never retried
    }

    // Compressed answers are read as the plain JSON they carry, whatever their size and however
    // they are packed; a packing that is unknown or broken fails like a broken connection.
    void compressedAnswers_data() {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        // An empty value here also chooses the failure branch in compressedAnswers(), so a row
        // that should succeed must give its JSON.
        QTest::addColumn<QByteArray>("json"); // what the answer carries; empty when it fails
        const QByteArray small = R"({"open":3})";
        // Read on a worker thread.
        const QByteArray large =
            QJsonDocument(QJsonObject{{"pad", QString(Api::kOffThreadBody, u'x')}, {"n", 1}})
                .toJson(QJsonDocument::Compact);
        const QByteArray packed = TestHttpServer::gzip(large);
        // A gzip stream ends with its unpacked length as four little-endian bytes. Overwriting
        // just those leaves the packed data valid and makes the trailer alone wrong. data()
        // detaches the copy, so the shared packed bytes stay intact for the other rows.
        const auto withSize = [&packed](quint32 size) {
            QByteArray lying = packed;
            qToLittleEndian(size, lying.data() + lying.size() - 4);
            return lying;
        };
        QTest::newRow("gzip") << QByteArray("gzip") << TestHttpServer::gzip(small) << small;
        QTest::newRow("gzip, large") << QByteArray("gzip") << packed << large;
        // Gzip allows several members in a row, whose contents are joined. The last trailer then
        // gives the length of the second part only, so it cannot be taken for the length of the
        // whole answer.
        QTest::newRow("gzip, two members")
            << QByteArray("gzip")
            << TestHttpServer::gzip(large.left(1000)) + TestHttpServer::gzip(large.mid(1000)) << large;
        QTest::newRow("gzip, trailer understates the size")
            << QByteArray("gzip") << withSize(100) << QByteArray();
        // The claim of 4294967295 bytes has to end as a decompression failure like the other
        // broken rows, not with the message for oversized answers.
        QTest::newRow("gzip, trailer claims 4 GB")
            << QByteArray("gzip") << withSize(0xFFFFFFFF) << QByteArray();
        // HTTP's deflate coding means a zlib wrapper, yet some senders leave the wrapper out. This
        // row and the next require both forms to be read.
        QTest::newRow("deflate, zlib")
            << QByteArray("deflate") << TestHttpServer::deflate(large, TestHttpServer::Wrap::Zlib) << large;
        // The capital letter is deliberate input: content coding names are case-insensitive.
        QTest::newRow("deflate, raw")
            << QByteArray("Deflate") << TestHttpServer::deflate(small, TestHttpServer::Wrap::Raw) << small;
        QTest::newRow("identity") << QByteArray("identity") << small << small;
        // The body is a valid gzip stream, so nothing but the unknown coding name can make this
        // row fail.
        QTest::newRow("unknown") << QByteArray("compress") << TestHttpServer::gzip(small) << QByteArray();
        QTest::newRow("corrupt gzip")
            << QByteArray("gzip") << QByteArray::fromHex("1f8b0800") + "garbage" << QByteArray();
        QTest::newRow("cut gzip") << QByteArray("gzip") << packed.left(packed.size() / 2) << QByteArray();
        // Plain JSON labelled gzip fails as well: the header decides how the body is read, with no
        // fallback to taking the bytes as they are.
        QTest::newRow("not packed") << QByteArray("gzip") << small << QByteArray();
    }
    void compressedAnswers() {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, json);
        // A fallback answers any number of requests, so a wrongly made retry would be answered too
        // and show in the count below, and the success branch can ask twice.
        server->setFallback(Reply{.body = body, .contentEncoding = encoding});
        if (json.isEmpty()) {
            const auto error = failureOf(Api::get(QStringLiteral("/api/stats")));
            // Must come before the rethrow, since std::rethrow_exception on a null pointer is
            // undefined behaviour.
            QVERIFY(error);
            QVERIFY_THROWS_EXCEPTION(NetworkError, std::rethrow_exception(error));
            QVERIFY2(displayText(error).startsWith(QLatin1String("Decompression failed: ")),
                     qPrintable(displayText(error)));
            QCOMPARE(server->requests().size(), 1); // not worth a second try
            return;
        }
        // Comparing parsed objects keeps the check on content, whatever the order of keys or the
        // spacing in the text.
        const QJsonObject expected = QJsonDocument::fromJson(json).object();
        QCOMPARE(await(Api::get(QStringLiteral("/api/stats"))), expected);
        QCOMPARE(await(Api::get(QStringLiteral("/api/stats"))), expected); // again, from memory
        // The request offers gzip alone, even though deflate and identity answers are read when
        // they come.
        QCOMPARE(server->requests().constFirst().header("accept-encoding"), QByteArray("gzip"));
    }

    // A list that comes again in the very same packed bytes is the very same object, and so are
    // its records when it comes packed another way.
    void unchangedPackedListIsTheSameObject() {
        QJsonArray conversations;
        for (int id = 1; id <= 200; ++id)
            conversations.append(QJsonObject{{"id", id}, {"status", "open"}, {"visitor_name", "Visitor"}});
        const QByteArray json =
            QJsonDocument(QJsonObject{{"conversations", conversations}}).toJson(QJsonDocument::Compact);
        const QString path = QStringLiteral("/api/conversations?status=open");
        server->setFallback(Reply{.body = TestHttpServer::gzip(json), .contentEncoding = "gzip"});
        const QJsonObject first = await(Api::get(path));
        QCOMPARE(first.value("conversations").toArray(), conversations);
        // Equality would also hold for a freshly parsed copy; shared storage shows that the
        // earlier object itself was handed out again.
        QVERIFY(sameStorage(await(Api::get(path)), first));
        // The same JSON in different packed bytes: recognising the repeat can no longer rest on
        // the bytes as received.
        server->setFallback(Reply{.body = TestHttpServer::deflate(json, TestHttpServer::Wrap::Zlib),
                                  .contentEncoding = "deflate"});
        QVERIFY(sameStorage(await(Api::get(path)), first));
    }

    // A long packed list that changes from poll to poll (unpacked on the worker thread, into the
    // buffer of a list before) reads right each time, and keeps the records that did not change.
    void changingPackedListsReadRight() {
        const QString path = QStringLiteral("/api/conversations?status=open");
        const auto record = [](int id, int version) {
            return QJsonObject{{"id", id},
                               {"unread_count", version},
                               {"visitor_name", QStringLiteral("Visitor %1").arg(id)}};
        };
        QJsonArray conversations;
        for (int id = 1; id <= 6000; ++id)
            conversations.append(record(id, 0));
        QJsonArray before;
        // Changed in place, grown by one, changed again, shrunk by two.
        for (int poll = 0; poll < 5; ++poll) {
            // Over the five polls the list holds 6000, 6000, 6001, 6001 and 5999 records. Poll 1
            // replaces index 10 and poll 3 index 30; poll 2 adds a record at the front and poll 4
            // drops the first two, so every later record moves to another index.
            if (poll == 2)
                conversations.prepend(record(9000, 0));
            else if (poll == 4)
                conversations = QJsonArray::fromVariantList(conversations.toVariantList().mid(2));
            else if (poll > 0)
                conversations.replace(qsizetype{10} * poll, record(10 * poll, poll));
            const QByteArray json =
                QJsonDocument(QJsonObject{{"conversations", conversations}}).toJson(QJsonDocument::Compact);
            // Guards the test's own premise: a shorter list would not reach the worker thread, and
            // the test would pass without covering it.
            QVERIFY(json.size() > Api::kOffThreadBody);
            server->setFallback(Reply{.body = TestHttpServer::gzip(json), .contentEncoding = "gzip"});
            const QJsonArray now = await(Api::get(path)).value("conversations").toArray();
            QCOMPARE(now, conversations);
            // Poll 1 is compared by index because nothing has moved since poll 0. Index 0 was left
            // alone and must share its storage with the earlier list, while index 10 was replaced
            // and must not.
            if (poll == 1) {
                QVERIFY(sameStorage(now.at(0).toObject(), before.at(0).toObject()));
                QVERIFY(!sameStorage(now.at(10).toObject(), before.at(10).toObject()));
            }
            before = now;
        }
    }

    // Large answers are read on a worker thread; the results and errors are the same.
    void largeAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The padding alone is as long as the threshold, so each body built around it is longer.
        const QByteArray padding(Api::kOffThreadBody, 'x');
        QTest::newRow("object") << 200 << QByteArray(R"({"pad":")" + padding + R"(","n":1})") << "n=1";
        QTest::newRow("error message")
            << 422 << QByteArray(R"({"pad":")" + padding + R"(","message":"No"})") << "MessageError: No";
        // An open bracket followed by bare x's is not JSON, so even status 200 ends in ParseError.
        QTest::newRow("not json") << 200 << QByteArray("[" + padding) << "ParseError";
    }
    void largeAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The fallback gives both rounds identical bytes, which lets the second one be answered
        // from memory, errors included.
        server->setFallback(Reply{.status = status, .body = body});
        for (int round = 0; round < 2; ++round) { // the second round is answered from memory
            QString result;
            try {
                result = QStringLiteral("n=%1").arg(await(Api::get(QStringLiteral("/x"))).value("n").toInt());
            } catch (const MessageError& e) {
                result = QStringLiteral("MessageError: ") + e.message();
            } catch (const ParseError&) {
                result = QStringLiteral("ParseError");
            }
            QCOMPARE(result, expected);
        }
    }

    // A body that is not JSON outweighs the status: the same 500 with an empty body is reported as
    // "Request failed (500)" in answers().
    void notJsonWithErrorStatusIsAParseError() {
        server->enqueue(Reply{.status = 500, .body = "<html>", .contentType = "text/html"});
        const auto error = failureOf(Api::get(QStringLiteral("/x")));
        QVERIFY_THROWS_EXCEPTION(ParseError, std::rethrow_exception(error));
    }

    void postAnswered503IsNotRetried() {
        server->enqueue(Reply{.status = 503, .body = R"({"message":"Busy"})"});
        // The server did answer here, so its message is raised at once. displayText() gives the
        // bare message, without the "Exception: " prefix that text() shows in answers().
        const auto error = failureOf(Api::post(QStringLiteral("/api/logout"), {}, {.auth = true}));
        QCOMPARE(displayText(error), QStringLiteral("Busy"));
        QCOMPARE(server->requests().size(), 1);
    }

    // The retry waits its real 500 ms.
    void brokenAnswerIsRetriedOnceAfterTheRetryDelay() {
        server->enqueue(Reply{.body = R"({"conversations":[1,2,3]})", .dropMidBody = true});
        server->enqueue(Reply{.body = R"({"ok":true})"});
        const QJsonObject answer = await(Api::get(QStringLiteral("/api/stats")));
        QCOMPARE(answer.value("ok").toBool(), true);
        const auto& sent = server->requests();
        QCOMPARE(sent.size(), 2);
        // Both times are taken by the server on arrival, so the gap covers the broken first answer
        // plus the pause. Checking a lower bound alone keeps a slow machine from failing the test.
        const qint64 gap = sent[1].receivedAtMs - sent[0].receivedAtMs;
        QVERIFY2(gap >= 500, qPrintable(QString::number(gap)));
    }

    // A port where nothing listens: the transport failure is retried once, after the delay.
    void refusedConnectionIsRetriedOnceThenRaisedAfterTheRetryDelay() {
        Api::setBaseUrl(unreachableBaseUrl());
        // No server sees these attempts, so they are counted on the client side: the network
        // manager emits finished once per reply.
        QSignalSpy attempts(&Api::client(), &QNetworkAccessManager::finished);
        QElapsedTimer clock;
        clock.start();
        const auto error = failureOf(Api::get(QStringLiteral("/api/me")));
        QVERIFY(clock.elapsed() >= 500);
        QCOMPARE(attempts.size(), 2);
        QCOMPARE(networkErrorKind(error), QNetworkReply::ConnectionRefusedError);
    }

    void attemptsThatNeverAnswerTimeOutTwice() {
        // The scaling has to be in place before the request starts and lasts until the end of the
        // function.
        ScaledTime fast(0.01); // 30 s per attempt become 300 ms, the retry delay 5 ms
        server->setFallback(Reply{.noAnswer = true});
        const auto error = failureOf(Api::get(QStringLiteral("/api/stats")));
        QVERIFY_THROWS_EXCEPTION(TimeoutError, std::rethrow_exception(error));
        QCOMPARE(server->requests().size(), 2);
    }

    void slowBodyCountsAgainstTheLimit() {
        ScaledTime fast(0.01);
        // The head and the start of the body come in time, but the rest waits 1000 ms, past the
        // scaled limit of 300 ms. The limit therefore has to cover the whole answer, not just the
        // wait for its head.
        server->enqueue(Reply{.body = R"({"first":true})", .delayMidBodyMs = 1000});
        server->enqueue(Reply{.body = R"({"second":true})"});
        const QJsonObject answer = await(Api::get(QStringLiteral("/x")));
        // The abandoned first attempt's late answer is never read.
        QCOMPARE(answer, QJsonObject({{"second", true}}));
    }

    void lateHeadOfAnAbandonedAttemptIsIgnored() {
        ScaledTime fast(0.01);
        // Here the head itself comes after 700 ms, when the first attempt has passed its 300 ms
        // and the second has taken over.
        server->enqueue(Reply{.body = R"({"late":true})", .delayBeforeHeadMs = 700});
        server->enqueue(Reply{.body = R"({"fresh":true})"});
        // The parentheses around the braces are needed: a macro splits its arguments at commas
        // that only braces enclose.
        QCOMPARE(await(Api::get(QStringLiteral("/x"))), QJsonObject({{"fresh", true}}));
        QCOMPARE(server->requests().size(), 2);
    }

    // Qt's transport itself re-sends a request once, at once, when a fresh connection closes
    // before any answer; what surfaces after our retry is the transport error.
    void connectionsClosedWithoutAnswer() {
        server->setFallback(Reply{.drop = true});
        const auto error = failureOf(Api::get(QStringLiteral("/x")));
        // The number of requests is left unchecked, because the transport's own re-sends add to
        // those of the retry.
        QVERIFY_THROWS_EXCEPTION(NetworkError, std::rethrow_exception(error));
    }

    // The token goes only to the service's own origin; a redirect that is not followed, or
    // that goes round in circles, is a failure and never an empty answer.
    void redirects_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same origin is followed") << "/api/elsewhere"
                                                 << "ok";
        QTest::newRow("another host is refused") << "other"
                                                 << "failed";
        // The handler redirects /api/stats to itself without end, so the call finishes only if the
        // request layer gives up.
        QTest::newRow("loop") << "/api/stats"
                              << "failed";
        QTest::newRow("no target") << ""
                                   << "failed";
    }
    void redirects() {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        await(Api::saveToken(QStringLiteral("secret")));
        // A second loopback server plays the other host: its port differs, and the port is part of
        // an origin. It would answer "ok", so a redirect followed there could not pass for the
        // expected failure.
        TestHttpServer other;
        other.setFallback(Reply{.body = R"({"ok":true})"});
        const QByteArray location = target == QLatin1String("other")
                                        ? (other.baseUrl() + QStringLiteral("/api/stats")).toUtf8()
                                        : target.toUtf8();
        // The location is captured by value because the handler stays with the server, which lives
        // on until cleanup(), after this function's locals are gone.
        server->setHandler([location](const TestHttpServer::Request& request) {
            if (request.path == "/api/elsewhere")
                return Reply{.body = R"({"ok":true})"};
            Reply redirect{.status = 302, .body = {}};
            if (!location.isEmpty())
                redirect.headers = {{"Location", location}};
            return redirect;
        });
        QString result;
        try {
            // No row expects "empty". It is there so that a redirect taken for an empty answer
            // shows up as a mismatch instead of passing as a failure.
            result = await(Api::get(QStringLiteral("/api/stats"))).value("ok").toBool()
                         ? QStringLiteral("ok")
                         : QStringLiteral("empty");
        } catch (const ApiError&) {
            result = QStringLiteral("failed");
        }
        QCOMPARE(result, expected);
        QVERIFY(other.requests().isEmpty());
        // Covers each hop on the service's own origin, so the request that follows the redirect to
        // /api/elsewhere must carry the token too.
        for (const auto& sent : server->requests())
            QCOMPARE(sent.header("authorization"), QByteArray("Bearer secret"));
    }

    // The service's cookies are neither kept nor sent back.
    void keepsNoCookies() {
        // With Path=/ the cookie would apply to the second request as well, so its absence there
        // shows it was dropped.
        server->enqueue(Reply{.headers = {{"Set-Cookie", "session=abc; Path=/"}}});
        await(Api::get(QStringLiteral("/api/stats")));
        await(Api::get(QStringLiteral("/api/stats")));
        // Also guards the index below: a failed QCOMPARE leaves the function before requests()[1]
        // is read.
        QCOMPARE(server->requests().size(), 2);
        QVERIFY(!server->requests()[1].hasHeader("cookie"));
    }

    // An answer past the size limit fails clearly, whether its length is declared or it only
    // grows past the limit as it is unpacked.
    void oversizedAnswersFail_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("encoding");
        // The brackets and quotes add four bytes to a string already as long as the limit, so the
        // answer is just past it.
        const QByteArray huge = "[\"" + QByteArray(Api::kAnswerLimit, 'x') + "\"]";
        QTest::newRow("declared") << huge << QByteArray();
        // A run of one repeated letter packs very small, so the length on the wire is far below
        // the limit and the excess appears only while unpacking.
        QTest::newRow("compressed") << TestHttpServer::gzip(huge) << QByteArray("gzip");
    }
    void oversizedAnswersFail() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, encoding);
        server->setFallback(Reply{.body = body, .contentEncoding = encoding});
        const auto error = failureOf(Api::get(QStringLiteral("/api/conversations?status=open")));
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(ApiError, std::rethrow_exception(error));
        QCOMPARE(displayText(error), QStringLiteral("The service sent an answer that could not be read: "
                                                    "the answer is larger than 64 MB"));
        QCOMPARE(server->requests().size(), 1); // not worth a second try
    }

    void connectionDroppedMidBodyIsATransportFailure() {
        // Every attempt breaks, unlike in brokenAnswerIsRetriedOnceAfterTheRetryDelay(), where the
        // second succeeds. After two requests the transport error reaches the caller.
        server->setFallback(Reply{.body = R"({"conversations":[1,2,3]})", .dropMidBody = true});
        const auto error = failureOf(Api::get(QStringLiteral("/x")));
        QVERIFY_THROWS_EXCEPTION(NetworkError, std::rethrow_exception(error));
        QCOMPARE(server->requests().size(), 2);
    }
};

// Creates a QCoreApplication, which gives the sockets and timers their event loop without needing
// a display. The moc file is included afterwards because the Q_OBJECT class is defined in this
// source file, not in a header.
QTEST_GUILESS_MAIN(RequestLayerTest)
#include "request_layer_test.moc"
