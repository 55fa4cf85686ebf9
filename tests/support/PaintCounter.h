#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>

namespace tamsorel::test {

// Counts the paint events that reach any widget while it lives: a poll that brings nothing
// new must leave it at 0.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++paints;
        return false;
    }
};

} // namespace tamsorel::test
