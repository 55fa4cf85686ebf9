#pragma once

#include <QTimer>
#include <QWidget>

namespace tamsorel {

// The circular progress indicator of the program: an accent-coloured arc that turns while the
// ring is visible. It animates only while shown, so a hidden ring costs nothing.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget* parent = nullptr, int diameter = 36, qreal stroke = 4.0);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer ticker;
    int diameter;
    qreal stroke;
    int angle = 0;
};

} // namespace tamsorel
