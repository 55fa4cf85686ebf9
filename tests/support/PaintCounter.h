#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QTest>
#include <QWidget>
#include <optional>

namespace tamsorel::test {

// The wait that shows what a window would have drawn by now: a 1×1 marker in its corner is
// asked for a paint, and a window paints whatever is due at once, so the marker's paint comes
// with everything asked for before it. A few rounds give the work that a change leaves for
// right after (a deferred layout, a jump to the newest row) its turn too.
class FrameWaiter : public QObject {
public:
    explicit FrameWaiter(QWidget* window)
        : marker(new QWidget(window)) {
        // Opaque, so that its own paints reach no widget below it.
        marker->setAttribute(Qt::WA_OpaquePaintEvent);
        marker->setGeometry(0, 0, 1, 1);
        marker->installEventFilter(this);
        marker->show();
        marker->raise();
    }
    ~FrameWaiter() override { delete marker.data(); }
    FrameWaiter(const FrameWaiter&) = delete;
    FrameWaiter& operator=(const FrameWaiter&) = delete;

    // False when the window paints nothing at all.
    bool settle() {
        for (int round = 0; round < 3; ++round) {
            const int before = markerPaints;
            marker->update();
            if (!QTest::qWaitFor([&] { return markerPaints > before; }))
                return false;
        }
        return true;
    }
    const QWidget* widget() const { return marker; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == marker && event->type() == QEvent::Paint)
            ++markerPaints;
        return false;
    }

private:
    QPointer<QWidget> marker;
    int markerPaints = 0;
};

// Counts the paint events that reach any widget, or one widget, while it lives, and keeps the
// region painted last: a poll that brings nothing new must leave the count at 0.
class PaintCounter : public QObject {
public:
    // Counts every widget's paints. `window`: the window whose paints `settle` waits for; the
    // count starts once it has painted what was due (`settled`).
    explicit PaintCounter(QWidget* window)
        : frames(std::in_place, window)
        , watched(qApp) {
        settled = frames->settle();
        qApp->installEventFilter(this);
    }
    // Counts the paints of `widget` alone.
    struct Only {
        QWidget* widget;
    };
    explicit PaintCounter(Only only)
        : watched(only.widget) {
        only.widget->installEventFilter(this);
    }
    ~PaintCounter() override {
        if (watched)
            watched->removeEventFilter(this);
    }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int paints = 0;
    bool settled = false;
    QRegion region;

    // The wait after which a paint would have been counted (only with a window).
    bool settle() { return frames && frames->settle(); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            (!frames || object != frames->widget())) {
            ++paints;
            region = static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    std::optional<FrameWaiter> frames;
    QPointer<QObject> watched;
};

} // namespace tamsorel::test
