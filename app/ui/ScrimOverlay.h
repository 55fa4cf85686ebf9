#pragma once

#include <QColor>
#include <QWidget>

namespace tamsorel {

// A layer over the whole of its parent that darkens it and holds a card: it keeps the parent's
// size, and Escape or a click on the darkened part beside the card dismisses it.
class ScrimOverlay : public QWidget {
    Q_OBJECT
public:
    virtual void dismiss() = 0;

protected:
    ScrimOverlay(QWidget* parent, QColor scrim);
    // The part of the overlay that a click does not dismiss.
    void setCard(QWidget* card) { cardWidget = card; }
    // After the overlay took the parent's new size.
    virtual void parentResized() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor scrim;
    QWidget* cardWidget = nullptr;
};

} // namespace tamsorel
