#include "ui/ScrimOverlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tamsorel {

ScrimOverlay::ScrimOverlay(QWidget* parent, QColor scrimColour)
    : QWidget(parent)
    , scrim(scrimColour) {
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
}

bool ScrimOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        parentResized();
    }
    return QWidget::eventFilter(watched, event);
}

void ScrimOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScrimOverlay::mousePressEvent(QMouseEvent* event) {
    // A click on the card itself reaches here too when nothing on it took the click.
    if (!cardWidget || !cardWidget->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ScrimOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), scrim);
}

} // namespace tamsorel
