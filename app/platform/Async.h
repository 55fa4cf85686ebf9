#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>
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

// Reports the end of a detached task to whoever waits for it with a time limit.
class TaskEnd : public QObject {
    Q_OBJECT
public:
    bool done = false;
    void finish() {
        done = true;
        emit ended();
    }
signals:
    void ended();
};

// Starts `task` and waits for it at most `limit`: true when it ended (also with an error)
// within that time. Either way the task runs on to its end.
inline QCoro::Task<bool> startAndWaitAtMost(QCoro::Task<void> task, std::chrono::milliseconds limit) {
    auto end = std::make_shared<TaskEnd>();
    startDetached([](QCoro::Task<void> running, std::shared_ptr<TaskEnd> reporter) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
        }
        reporter->finish();
    }(std::move(task), end));
    if (!end->done)
        co_await qCoro(end.get(), &TaskEnd::ended, limit);
    co_return end->done;
}

} // namespace tamsorel
