#include "api/Api.h"
#include "api/Attempt.h"
#include "api/Errors.h"
#include "api/RetryPause.h"
#include "platform/Timing.h"

#include <memory>

// Each attempt under its time limit, and one more try after a failure that looks transient.

namespace tamsorel {
namespace {

// Texts whose presence in an error's text form marks it as worth one more try.
constexpr const char* kTransientTexts[] = {
    "semaphore",          "errno = 121", "errno=121",
    "timed out",          "timeout",     "connection reset",
    "connection abort",   "broken pipe", "network is unreachable",
    "failed host lookup",
};

// Runs one attempt and records its outcome on the attempt, so that the caller can stop
// waiting at its limit while the exchange winds down on its own.
QCoro::Task<void> runAttempt(Api::Request request, std::shared_ptr<Attempt> attempt) {
    try {
        attempt->response = co_await request(*attempt);
    } catch (...) {
        attempt->error = std::current_exception();
    }
    attempt->settle();
}

// One attempt under its time limit: the answer, or the attempt's error, or TimeoutError.
QCoro::Task<HttpResponse> limitedAttempt(Api::Request request, std::chrono::milliseconds limit) {
    auto attempt = std::make_shared<Attempt>();
    runAttempt(request, attempt);
    if (!co_await attempt->settledWithin(limit)) {
        attempt->abandon();
        throw TimeoutError(limit);
    }
    if (attempt->error)
        std::rethrow_exception(attempt->error);
    co_return std::move(*attempt->response);
}

} // namespace

QCoro::Task<HttpResponse> Api::withRetry(Request request, bool retry, std::chrono::milliseconds timeout) {
    std::exception_ptr firstFailure;
    try {
        co_return co_await limitedAttempt(request, timeout);
    } catch (const std::exception& error) {
        if (!retry || !isTransient(error))
            throw;
        firstFailure = std::current_exception();
    }
    // A program that closes during the pause makes no second try: the first failure stands.
    if (!co_await RetryPause(Timing::scaled(kRetryDelay)))
        std::rethrow_exception(firstFailure);
    co_return co_await limitedAttempt(request, timeout);
}

bool Api::isTransient(const std::exception& error) {
    if (dynamic_cast<const TimeoutError*>(&error))
        return true;
    if (const auto* network = dynamic_cast<const NetworkError*>(&error);
        network && network->isSocketFailure())
        return true;
    const QString text = displayText(error).toLower();
    for (const char* fragment : kTransientTexts) {
        if (text.contains(QLatin1String(fragment)))
            return true;
    }
    return false;
}

} // namespace tamsorel
