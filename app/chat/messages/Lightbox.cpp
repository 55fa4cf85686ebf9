/*
 * Shows one picture over a window, from bytes or from an address, and handles zooming, panning and
 * closing. The two factories put the viewer up and then call load(), which asks the image loader;
 * a settled signal for this picture calls load() again, and the answer sets the state that is
 * painted. Input changes zoomFactor and pan, which shownRect() turns into the picture's rectangle,
 * and a deep enough zoom goes back to load() for more pixels.
 */
#include "chat/messages/Lightbox.h"

#include "ui/Icons.h"
#include "ui/ImageLoader.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScreen>
#include <cmath>

namespace tamsorel {
namespace {

constexpr qreal kWheelStep = 1.15;
constexpr qreal kKeyStep = 1.25;
constexpr int kSpinnerFrameMs = 50;
// The most pixels the viewer decodes a picture at, zoomed in or not (64 MB).
constexpr qreal kMaxPixels = 16.0 * 1024 * 1024;

} // namespace

Lightbox::Lightbox(QWidget* window)
    : QWidget(window) {
    // The viewer deletes itself once it closes, so a pointer returned by showBytes() or showUrl()
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Picture"));
    grabGesture(Qt::PinchGesture);
    window->installEventFilter(this);
    spinner.setInterval(kSpinnerFrameMs);
    connect(&spinner, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

Lightbox* Lightbox::showBytes(QWidget* window, const QByteArray& bytes) {
    static quint64 opened = 0;
    auto* box = new Lightbox(window);
    box->bytes = bytes;
    // Bytes have no address to be known by, so the viewer makes up a key, viewer:1 and then
    // viewer:2. A new number per opening keeps two viewers from answering each other's signals.
    box->bytesKey = QStringLiteral("viewer:") + QString::number(++opened);
    // Connected before load(), so the end of a request cannot be missed. With the viewer as
    // context object, Qt cuts the connection when it is deleted and the lambda does not run on a
    // dead pointer.
    connect(&ImageLoader::instance(), &ImageLoader::settled, box, [box](const QString& key) {
        if (key == box->bytesKey)
            box->load();
    });
    box->present();
    box->load();
    return box;
}

Lightbox* Lightbox::showUrl(QWidget* window, const QString& url) {
    auto* box = new Lightbox(window);
    box->url = url;
    connect(&ImageLoader::instance(), &ImageLoader::settled, box, [box](const QString& settledUrl) {
        if (settledUrl == box->url)
            box->load();
    });
    box->present();
    box->load();
    return box;
}

DrawnSize Lightbox::wantedSize() const {
    const QScreen* shownOn = screen();
    const qreal scale = devicePixelRatioF();
    QSizeF room = shownOn ? QSizeF(shownOn->size()) : QSizeF(size());
    room = room.expandedTo(QSizeF(size())) * scale;
    // Asked for in steps, so that every notch of the wheel does not decode again.
    qreal step = 1;
    while (step < zoomFactor && step < kMaxZoom)
        step *= 2;
    room *= step;
    // Beyond this the picture is drawn enlarged: a 48-megapixel photo is not decoded whole.
    const qreal pixels = room.width() * room.height();
    // The square root shrinks both sides alike: 7680 by 4320 is about 33.2 million pixels, so both
    // sides are multiplied by 0.711, which gives 5461 by 3072.
    if (pixels > kMaxPixels)
        room *= std::sqrt(kMaxPixels / pixels);
    return {room.toSize(), DrawnSize::Fit::Inside};
}

void Lightbox::load() {
    QImage loaded;
    ImageLoader& loader = ImageLoader::instance();
    const DrawnSize wanted = wantedSize();
    ImageLoader::State answer = ImageLoader::State::Failed;
    if (!bytesKey.isEmpty())
        answer = loader.requestBytes(bytesKey, bytes, &loaded, wanted);
    else if (!url.isEmpty())
        answer = loader.request(url, &loaded, wanted);
    switch (answer) {
    case ImageLoader::State::Ready:
        picture = loaded;
        // An answer without pixels counts as a failure, so Ready implies a picture that is not
        // null. zoomAround() relies on this when it divides by the picture's sides.
        state = picture.isNull() ? State::Failed : State::Ready;
        // Smaller than asked for on both sides: the picture is whole, zooming asks no more.
        whole = picture.width() < wanted.pixels.width() && picture.height() < wanted.pixels.height();
        break;
    case ImageLoader::State::Loading:
        // A picture already shown stays while a larger one is decoded.
        if (picture.isNull())
            state = State::Loading;
        break;
    case ImageLoader::State::Failed:
        // A larger picture that cannot be had leaves the one shown.
        if (picture.isNull())
            state = State::Failed;
        break;
    }
    if (state == State::Loading)
        spinner.start();
    else
        spinner.stop();
    update();
}

void Lightbox::present() {
    setGeometry(parentWidget()->rect());
    raise();
    show();
    setFocus(Qt::PopupFocusReason);
}

bool Lightbox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        clampPan();
    }
    return QWidget::eventFilter(watched, event);
}

QRectF Lightbox::fittedRect() const {
    const QRectF room = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (picture.isNull() || room.isEmpty())
        return {};
    // Scales up as well as down, so a small picture fills the room too.
    const QSizeF size = QSizeF(picture.deviceIndependentSize()).scaled(room.size(), Qt::KeepAspectRatio);
    return QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QRectF Lightbox::shownRect() const {
    const QRectF fitted = fittedRect();
    const QSizeF size = fitted.size() * zoomFactor;
    return QRectF(fitted.center() + pan - QPointF(size.width() / 2, size.height() / 2), size);
}

void Lightbox::clampPan() {
    // A zoomed picture can be moved until its edge reaches the window's edge, no further.
    const QSizeF size = fittedRect().size() * zoomFactor;
    // In a window 1000 wide, a picture 1500 wide may move 250 + 16 = 266 either way. At zoom 1 the
    // picture is at most 968 wide, so the spare is (968 - 1000) / 2 + 16 = 0 and pan is held at
    // zero.
    const qreal spareX = std::max<qreal>(0, (size.width() - width()) / 2 + kMargin);
    const qreal spareY = std::max<qreal>(0, (size.height() - height()) / 2 + kMargin);
    pan = QPointF(std::clamp(pan.x(), -spareX, spareX), std::clamp(pan.y(), -spareY, spareY));
    update();
}

void Lightbox::zoomAround(qreal factor, QPointF point) {
    const qreal next = std::clamp(zoomFactor * factor, 1.0, kMaxZoom);
    if (next == zoomFactor)
        return;
    // The point under the cursor stays under it.
    const QPointF centre = fittedRect().center() + pan;
    // Needs the old zoomFactor, so it comes before the assignment. With the centre at 500, the
    // cursor at 600 and a zoom from 1 to 2, pan changes by 100 * (1 - 2) = -100: the centre moves
    // to 400, and the point now lies 200 to its right, still at 600.
    pan += (point - centre) * (1 - next / zoomFactor);
    zoomFactor = next;
    if (zoomFactor == 1)
        pan = {};
    clampPan();
    if (state == State::Ready && !whole) {
        const QSize wanted = wantedSize().pixels;
        // The smaller ratio belongs to the side that limits the picture, as a tall one leaves
        // width unused. For a picture 1080 high, a wanted height of 2160 gives 2 and loads again;
        // up to 1.5 the present pixels are stretched.
        if (std::min(qreal(wanted.width()) / picture.width(), qreal(wanted.height()) / picture.height()) >
            1.5)
            load();
    }
}

void Lightbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::withAlpha(theme::scrim, qRound(255 * kShade) / 255.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (state) {
    case State::Ready:
        painter.drawImage(shownRect(), picture);
        break;
    case State::Failed:
        icons::paint(painter, QRectF(rect()), QStringLiteral("broken_image"), theme::onFill, 96);
        break;
    case State::Loading: {
        // The clock is static, so the angle depends on time and not on how often the arc is
        // painted: 225 ms into a turn of 900 ms it stands at 90 degrees.
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        const int angle = static_cast<int>(clock.elapsed() % 900 * 360 / 900);
        painter.setPen(QPen(theme::onFill, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(rect().center() - QPointF(18, 18), QSizeF(36, 36)), -angle * 16, 270 * 16);
        break;
    }
    }
}

void Lightbox::mousePressEvent(QMouseEvent* event) {
    pressed = event->button() == Qt::LeftButton;
    dragged = false;
    pressPoint = lastPoint = event->position();
    event->accept();
}

void Lightbox::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed)
        return;
    if ((event->position() - pressPoint).manhattanLength() >= QApplication::startDragDistance())
        dragged = true;
    // At zoom 1 a drag moves nothing, yet it still counts as a drag, so letting go does not close
    // the viewer.
    if (dragged && zoomFactor > 1) {
        pan += event->position() - lastPoint;
        clampPan();
    }
    // Kept up to date before the drag starts too, so the picture does not jump by the start
    // distance when it does.
    lastPoint = event->position();
    event->accept();
}

void Lightbox::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed && !dragged;
    pressed = false;
    event->accept();
    if (click)
        close();
}

void Lightbox::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units, so two notches zoom by 1.15 squared, about 1.32, and a
    // touchpad's fractions of a notch by less.
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAround(std::pow(kWheelStep, steps), event->position());
    event->accept();
}

void Lightbox::keyPressEvent(QKeyEvent* event) {
    const QPointF centre = QRectF(rect()).center();
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAround(kKeyStep, centre);
        break;
    case Qt::Key_Minus:
        zoomAround(1 / kKeyStep, centre);
        break;
    case Qt::Key_0:
        zoomFactor = 1;
        pan = {};
        update();
        break;
    default:
        // Everything else stays here: the window under the picture is not to be typed into.
        break;
    }
    event->accept();
}

bool Lightbox::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The value is the change since the last event, such as 0.05 for five percent more, so
            // one is added to make it a factor.
            zoomAround(1 + gesture->value(), gesture->position());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomAround(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            return true;
        }
    }
    // Shortcuts of the window under the picture do not fire while it is open.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt send the key on as an ordinary key press, which
        // keyPressEvent() then handles.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

} // namespace tamsorel
