#pragma once
// The UI thread's time in each event dispatch from the event loop, in its own processor time and
// on the clock (an event sent from inside another one counts towards the outer one). The
// processor time is the figure a loaded machine does not blur; the clock time is what the agent
// waits.
#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QMetaEnum>
#include <algorithm>
#include <ctime>

namespace tamsorel::bench {

inline double clockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// This thread's processor time.
inline double threadMs() {
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}

struct DispatchTimes {
    double longest = 0;     // processor time
    double longestWall = 0; // on the clock
    int over8 = 0;
    int over16 = 0;
    int dispatches = 0;
    QByteArray longestWhat;     // the receiver's class and the event of the longest (processor time)
    QByteArray longestWallWhat; // the same for the longest on the clock
};

class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        // Read before the dispatch: the receiver or the event may be gone after it.
        const char* className = receiver->metaObject()->className();
        const QEvent::Type type = event->type();
        const double wallStarted = clockMs(CLOCK_MONOTONIC);
        const double started = threadMs();
        const bool result = QApplication::notify(receiver, event);
        const double spent = threadMs() - started;
        const double wall = clockMs(CLOCK_MONOTONIC) - wallStarted;
        --depth;
        const auto what = [&] {
            return QByteArray(className) + ' ' + QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        };
        if (spent > times.longest)
            times.longestWhat = what();
        if (wall > times.longestWall)
            times.longestWallWhat = what();
        record(spent, wall);
        return result;
    }

    // What a bench calls directly stands for the event that would do it in the program (a
    // click that opens the conversation, a wheel step): one dispatch too.
    template <typename Work> static void dispatch(Work work) {
        const double wallStarted = clockMs(CLOCK_MONOTONIC);
        const double started = threadMs();
        work();
        record(threadMs() - started, clockMs(CLOCK_MONOTONIC) - wallStarted);
    }

    static void record(double spent, double wall) {
        times.longest = std::max(times.longest, spent);
        times.longestWall = std::max(times.longestWall, wall);
        times.over8 += spent > 8 ? 1 : 0;
        times.over16 += spent > 16 ? 1 : 0;
        ++times.dispatches;
    }

    static inline DispatchTimes times;

private:
    int depth = 0;
};

} // namespace tamsorel::bench
