#pragma once

#include "ui/DecodePicture.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace tamsorel {

// A picture over the whole window, which is darkened: fitted with a margin, zoomed with the
// wheel, a pinch or the + and - keys, panned by dragging, and closed by a click or Escape.
// Covers the window as a child of it and takes the keyboard until it closes. The picture is
// decoded (on the loader's workers) at most at the screen's size; zooming in asks for more
// pixels, and the smaller picture stays on screen until they are there.
class Lightbox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 16;
    static constexpr qreal kShade = 0.87;
    static constexpr qreal kMaxZoom = 8;

    static Lightbox* showBytes(QWidget* window, const QByteArray& bytes);
    static Lightbox* showUrl(QWidget* window, const QString& url);

    // Zoom relative to the fitted size (1 = fitted).
    qreal zoom() const { return zoomFactor; }
    bool failed() const { return state == State::Failed; }
    bool ready() const { return state == State::Ready; }
    // The pixels of the picture drawn now; for tests.
    QSize shownPixels() const { return picture.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    // Tab does not lead out of the picture to the window under it.
    bool focusNextPrevChild(bool) override { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class State { Loading, Ready, Failed };
    explicit Lightbox(QWidget* window);
    void present();
    void load();
    // The pixels to ask for at the current zoom: the screen's, times a power of two when zoomed.
    DrawnSize wantedSize() const;
    QRectF fittedRect() const;
    QRectF shownRect() const;
    void zoomAround(qreal factor, QPointF point);
    void clampPan();

    QString url;
    // A picture being sent: its bytes, under a name of this viewer's.
    QString bytesKey;
    QByteArray bytes;
    QImage picture;
    bool whole = false;
    State state = State::Loading;
    qreal zoomFactor = 1;
    QPointF pan;
    QPointF pressPoint;
    QPointF lastPoint;
    bool pressed = false;
    bool dragged = false;
    QTimer spinner;
};

} // namespace tamsorel
