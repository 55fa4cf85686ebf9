// A request that waits to try again when the program closes. No event loop is left then to end
// the pause, so closing ends it: the request fails with its first failure, makes no second try,
// and whatever awaited it finishes instead of staying suspended for good.
#include "api/Api.h"
#include "api/Attempt.h"
#include "api/Errors.h"
#include "platform/Async.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdio>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;

namespace {

// What the waiting request came to; read again once the application is gone.
struct Outcome {
    bool ended = false;
    bool networkFailure = false;
};
Outcome outcome;

} // namespace

class RetryAtCloseTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHttpServer> server;

private slots:
    void aFailedRequestWaitsToTryAgain() {
        server = startScriptedService(QStringLiteral("tok"));
        server->setFallback(Reply{.body = R"({"ok":true})", .dropMidBody = true});
        // The pause before the second try lasts 500 s: only the close can end it in this run.
        const ScaledTime slow(1000);
        startDetached([]() -> QCoro::Task<void> {
            try {
                co_await Api::get(QStringLiteral("/api/stats"));
            } catch (const NetworkError&) {
                outcome.networkFailure = true;
            } catch (...) {
            }
            outcome.ended = true;
        }());
        // The first try went out and failed; the request now waits in its pause.
        QTRY_COMPARE(server->requests().size(), 1);
        QTRY_VERIFY(Attempt::running().isEmpty());
        QVERIFY(!outcome.ended);
    }
};

int main(int argc, char** argv) {
    int failures = 0;
    {
        QCoreApplication app(argc, argv);
        RetryAtCloseTest test;
        failures = QTest::qExec(&test, argc, argv);
    }
    // The application is gone.
    if (!outcome.ended) {
        std::fputs("FAIL: the request still waits to try again after the program closed\n", stderr);
        return 1;
    }
    if (!outcome.networkFailure) {
        std::fputs("FAIL: the request did not end with the failure of its first try\n", stderr);
        return 1;
    }
    if (!Attempt::running().isEmpty()) {
        std::fputs("FAIL: a second try began while the program closed\n", stderr);
        return 1;
    }
    return failures;
}

#include "retry_at_close_test.moc"
