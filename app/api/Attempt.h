#pragma once

#include "api/HttpResponse.h"

#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <QTimerEvent>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace tamsorel {

// One attempt of a request. Its replies are its children; abandoning it aborts them, so a late
// answer of an attempt that hit its limit is never read.
class Attempt final : public QObject {
    Q_OBJECT
public:
    Attempt() { running().insert(this); }
    ~Attempt() override { running().remove(this); }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    // Every attempt that has not ended yet.
    static QSet<Attempt*>& running() {
        static QSet<Attempt*> attempts;
        return attempts;
    }

    void adopt(QNetworkReply* reply) {
        reply->setParent(this);
        if (abandoned)
            reply->abort();
    }
    void abandon() {
        abandoned = true;
        const auto replies = findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies)
            reply->abort();
        if (onAbandon)
            onAbandon();
    }
    // Called when the attempt is abandoned, for exchanges that are not replies of the shared
    // client (see `PollChannel`); an empty one clears it.
    void setOnAbandon(std::function<void()> hook) { onAbandon = std::move(hook); }
    bool isAbandoned() const { return abandoned; }

    void settle() {
        settledFlag = true;
        wake();
    }
    bool isSettled() const { return settledFlag; }

    // Waits, with `co_await`, until the attempt settles or `limit` has passed: true when it
    // settled. The one waiting caller goes on right where the attempt settles, as a caller of a
    // task goes on where the task ends, not a turn of the event loop later.
    auto settledWithin(std::chrono::milliseconds limit) {
        struct Wait {
            Attempt& attempt;
            std::chrono::milliseconds limit;
            bool await_ready() const noexcept { return attempt.settledFlag; }
            void await_suspend(std::coroutine_handle<> caller) {
                attempt.waiting = caller;
                attempt.limitTimer = attempt.startTimer(limit);
            }
            bool await_resume() const noexcept { return attempt.settledFlag; }
        };
        return Wait{*this, limit};
    }

    std::optional<HttpResponse> response;
    std::exception_ptr error;

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == limitTimer)
            wake();
    }

private:
    void wake() {
        if (limitTimer != 0) {
            killTimer(limitTimer);
            limitTimer = 0;
        }
        // The caller may finish here and take this attempt with it: nothing is touched after.
        if (std::coroutine_handle<> caller = std::exchange(waiting, {}))
            caller.resume();
    }

    bool abandoned = false;
    bool settledFlag = false;
    std::coroutine_handle<> waiting;
    int limitTimer = 0;
    std::function<void()> onAbandon;
};

// Fires when any of the signals connected to it fires.
class Latch final : public QObject {
    Q_OBJECT
public:
    void fire() { emit fired(); }
signals:
    void fired();
};

} // namespace tamsorel
