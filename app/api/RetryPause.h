#pragma once

#include <QTimer>
#include <chrono>
#include <coroutine>

namespace tamsorel {

// The pause before a request's second try, awaited with `co_await`: true when it ran its length
// and the request may go out again. When the program closes (its application object goes away)
// each pause still running ends at once with false, and a pause begun after that does not wait:
// no event loop is left to end it, so the request and every task awaiting it would stay
// suspended, their memory never given back. Ended this way, each caller sees the first failure
// and finishes.
class RetryPause {
public:
    explicit RetryPause(std::chrono::milliseconds length);
    ~RetryPause();
    RetryPause(const RetryPause&) = delete;
    RetryPause& operator=(const RetryPause&) = delete;

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> awaiting);
    bool await_resume() const noexcept { return ranItsLength; }

private:
    // Runs while the application object is destroyed, after its last event was handled.
    static void endAll();
    void end(bool ranFull);

    QTimer timer;
    std::coroutine_handle<> waiting;
    bool ranItsLength = false;
};

} // namespace tamsorel
