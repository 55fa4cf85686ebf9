#pragma once

#include "platform/Timing.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <utility>

namespace tamsorel {

// Runs `work` once a frame of `window` with something in it has been painted (a widget inside
// the window, not just its empty background): work that the first screen does not need (a
// sound player's plugins, say) waits until that screen is on show. A window that does not paint
// in time (hidden, minimised) runs it after a while all the same.
inline void runAfterNextFrame(QWidget* window, std::function<void()> work) {
    static constexpr std::chrono::milliseconds kLongestWait{1500};

    class Watcher : public QObject {
    public:
        Watcher(QWidget* window, std::function<void()> work)
            : QObject(window)
            , window(window)
            , work(std::move(work)) {
            qApp->installEventFilter(this);
            QTimer::singleShot(Timing::scaled(kLongestWait), this, [this] { run(); });
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType() && watched != window &&
                static_cast<QWidget*>(watched)->window() == window) {
                // After the paint has reached the screen.
                QTimer::singleShot(0, this, [this] { run(); });
            }
            return false;
        }

    private:
        void run() {
            if (!work)
                return;
            qApp->removeEventFilter(this);
            std::exchange(work, nullptr)();
            deleteLater();
        }

        QPointer<QWidget> window;
        std::function<void()> work;
    };
    new Watcher(window, std::move(work));
}

} // namespace tamsorel
