#pragma once

#include <QCoroTask>
#include <utility>

namespace tamsorel {

// Starts a task that nobody waits for. The coroutine frame lives on until the task ends;
// its error is swallowed here, on purpose and in one place, because fire-and-forget work
// (polls, read markers, sounds) fails silently and keeps its previous state.
template <typename T> void startDetached(QCoro::Task<T>&& task) {
    [](QCoro::Task<T> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
        }
    }(std::move(task));
}

} // namespace tamsorel
