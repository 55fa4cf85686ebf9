#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace tamsorel {

// The circular progress indicator of the program: an accent-coloured arc that turns while the
// ring is visible. It animates only while shown, so a hidden ring costs nothing.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget* parent = nullptr, int diameter = 36, qreal stroke = 4.0);

    void setColor(const QColor& color);
    void setStroke(qreal stroke);
    QSize sizeHint() const override;

    // Paints one frame of the ring into `box`; shared with painted lists that draw a ring
    // without a widget of their own.
    static void paintRing(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke, int angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer ticker;
    QColor color;
    int diameter;
    qreal stroke;
    int angle = 0;
};

} // namespace tamsorel
