#include "api/RetryPause.h"

#include <QCoreApplication>
#include <QList>
#include <utility>

namespace tamsorel {
namespace {

struct Pauses {
    QList<RetryPause*> running;
    bool hooked = false;
    bool closed = false;
};

Pauses& pauses() {
    static Pauses state;
    return state;
}

} // namespace

void RetryPause::endAll() {
    Pauses& state = pauses();
    state.closed = true;
    // Each resumed caller may end further pauses or begin new ones (which do not wait now).
    while (!state.running.isEmpty())
        state.running.first()->end(false);
}

RetryPause::RetryPause(std::chrono::milliseconds length) {
    // A precise timer: a coarse one may fire a few percent early.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.setInterval(length);
    QObject::connect(&timer, &QTimer::timeout, [this] { end(true); });
}

RetryPause::~RetryPause() {
    pauses().running.removeOne(this);
}

bool RetryPause::await_ready() const noexcept {
    return pauses().closed;
}

void RetryPause::await_suspend(std::coroutine_handle<> awaiting) {
    Pauses& state = pauses();
    if (!state.hooked) {
        qAddPostRoutine(&RetryPause::endAll);
        state.hooked = true;
    }
    waiting = awaiting;
    state.running.append(this);
    timer.start();
}

void RetryPause::end(bool ranFull) {
    pauses().running.removeOne(this);
    timer.stop();
    ranItsLength = ranFull;
    // The caller may finish here and take this pause with it: nothing is touched after this.
    std::exchange(waiting, {}).resume();
}

} // namespace tamsorel
