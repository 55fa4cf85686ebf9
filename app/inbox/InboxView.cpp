#include "inbox/InboxView.h"

#include "platform/Timing.h"
#include "ui/ProgressRing.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

namespace tamsorel {
namespace {

constexpr int kPullRingSize = 26;
constexpr qreal kPullRingStroke = 2.5;
constexpr int kPullRingTop = 10;
// A wheel notch (120 units) scrolls this many pixels.
constexpr qreal kPixelsPerNotch = 60;

const InboxModel* inboxModel(const QAbstractItemModel* model) {
    return qobject_cast<const InboxModel*>(model);
}

} // namespace

InboxView::InboxView(QWidget* parent)
    : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(false);
    // Moves without a button tell where the pointer rests; the rows do not react to hover.
    viewport()->setMouseTracking(true);
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Conversations"));
    // A slim scroll bar that leaves the cards their width.
    theme::followStyleSheet(verticalScrollBar(), [] { return theme::scrollBarStyle(); });
    viewport()->setAutoFillBackground(true);
    theme::follow(this, [this] {
        QPalette colours = viewport()->palette();
        colours.setColor(QPalette::Base, theme::pageBackground);
        viewport()->setPalette(colours);
    });

    loadingRing = new ProgressRing(viewport());
    loadingRing->hide();
    pullRing = new ProgressRing(viewport(), kPullRingSize, kPullRingStroke);
    pullRing->setAccessibleName(QStringLiteral("Refreshing"));
    pullRing->hide();

    holdTimer.setSingleShot(true);
    connect(&holdTimer, &QTimer::timeout, this, [this] {
        if (!pressed.isValid())
            return;
        pressConsumed = true;
        emit held(QModelIndex(pressed));
    });
    pullPause.setSingleShot(true);
    connect(&pullPause, &QTimer::timeout, this, [this] { pull = 0; });
    restTimer.setSingleShot(true);
    connect(&restTimer, &QTimer::timeout, this, &InboxView::releaseOrderIfFree);
}

bool InboxView::holdsOrder() const {
    return buttonDown || (pointerInside && restTimer.isActive());
}

void InboxView::pointerMoved() {
    pointerInside = true;
    restTimer.start(Timing::scaled(kRestBeforeReorder));
}

void InboxView::releaseOrderIfFree() {
    if (!holdsOrder())
        emit orderReleased();
}

bool InboxView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        pointerMoved();
        break;
    case QEvent::Leave:
        pointerInside = false;
        restTimer.stop();
        releaseOrderIfFree();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void InboxView::setModel(QAbstractItemModel* newModel) {
    QListView::setModel(newModel);
    // A reset (a list that changed too much for single steps) keeps the place and the
    // current row.
    connect(newModel, &QAbstractItemModel::modelAboutToBeReset, this, &InboxView::rememberPosition);
    connect(newModel, &QAbstractItemModel::modelReset, this, &InboxView::restorePosition);
}

std::chrono::milliseconds InboxView::longPressTime() {
    return Timing::scaled(
        std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
}

void InboxView::setBody(Body body) {
    if (shown == body)
        return;
    shown = body;
    loadingRing->setVisible(shown == Body::Loading);
    placeRings();
    viewport()->update();
}

void InboxView::setRefreshing(bool value) {
    if (refreshing == value)
        return;
    refreshing = value;
    pullRing->setVisible(refreshing);
    placeRings();
}

void InboxView::placeRings() {
    const QSize ring = loadingRing->sizeHint();
    loadingRing->setGeometry((viewport()->width() - ring.width()) / 2,
                             (viewport()->height() - ring.height()) / 2, ring.width(), ring.height());
    pullRing->setGeometry((viewport()->width() - kPullRingSize) / 2, kPullRingTop, kPullRingSize,
                          kPullRingSize);
    pullRing->raise();
}

void InboxView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeRings();
}

void InboxView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                            const QList<int>& roles) {
    // QListView repaints its whole viewport for any change; one changed row repaints itself
    // only. Rows here have no editors and keep their height, so nothing else needs doing.
    if (topLeft.isValid() && topLeft == bottomRight) {
        update(topLeft);
        if (QAccessible::isActive()) {
            QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
            event.setFirstRow(topLeft.row());
            event.setLastRow(topLeft.row());
            QAccessible::updateAccessibility(&event);
        }
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void InboxView::paintEvent(QPaintEvent* event) {
    if (shown == Body::Empty) {
        QPainter painter(viewport());
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(theme::textSecondary);
        const QRect line(0, kEmptyTextTop, viewport()->width(), painter.fontMetrics().height());
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("No conversations"));
        return;
    }
    if (shown == Body::Loading)
        return;
    QListView::paintEvent(event);
}

void InboxView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    buttonDown = true;
    pointerMoved();
    const QModelIndex index = indexAt(event->position().toPoint());
    pressed = index;
    pressedAt = event->position().toPoint();
    pressConsumed = false;
    holdTimer.stop();
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return;
    setCurrentIndex(index);
    // Ctrl-click (Cmd-click on macOS) toggles at once, as desktop lists do.
    if (event->modifiers() & Qt::ControlModifier) {
        pressConsumed = true;
        emit held(index);
        return;
    }
    holdTimer.start(longPressTime());
}

void InboxView::mouseMoveEvent(QMouseEvent* event) {
    pointerMoved();
    if (pressed.isValid() &&
        (event->position().toPoint() - pressedAt).manhattanLength() > QApplication::startDragDistance()) {
        holdTimer.stop();
        pressed = QModelIndex();
    }
}

void InboxView::mouseReleaseEvent(QMouseEvent* event) {
    holdTimer.stop();
    buttonDown = event->buttons() != Qt::NoButton;
    const QModelIndex index = pressed;
    pressed = QModelIndex();
    if (index.isValid() && !pressConsumed && event->button() == Qt::LeftButton &&
        indexAt(event->position().toPoint()) == index)
        emit tapped(index);
    // A release outside the rows ends the hold that the press began.
    if (!viewport()->rect().contains(event->position().toPoint()))
        pointerInside = false;
    releaseOrderIfFree();
}

void InboxView::contextMenuEvent(QContextMenuEvent* event) {
    const bool byKey = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = byKey ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    const QPoint at = byKey ? viewport()->mapToGlobal(visualRect(index).center()) : event->globalPos();
    emit menuAsked(index, at);
}

void InboxView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click is one more tap.
    mousePressEvent(event);
}

void InboxView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid())
            emit tapped(current);
        return;
    case Qt::Key_Space:
        if (current.isValid())
            emit held(current);
        return;
    case Qt::Key_Escape:
        emit escapePressed();
        return;
    default: {
        const QString text = event->text();
        const bool printable =
            !text.isEmpty() && text.at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (printable && onTyped && onTyped(text))
            return;
        QListView::keyPressEvent(event);
    }
    }
}

void InboxView::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    const qreal upward = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                       : event->angleDelta().y() / 120.0 * kPixelsPerNotch;
    // Momentum after the fingers left the trackpad does not pull.
    const bool atTop = bar->value() == bar->minimum();
    if (upward > 0 && atTop && event->phase() != Qt::ScrollMomentum && shown != Body::Loading) {
        pull += upward;
        pullPause.start(Timing::scaled(kPullPause));
        if (pull >= kPullThreshold && !refreshing) {
            pull = 0;
            emit pulled();
        }
        event->accept();
        return;
    }
    if (upward < 0)
        pull = 0;
    QListView::wheelEvent(event);
}

bool InboxView::isScrolledAway() const {
    return verticalScrollBar()->value() > verticalScrollBar()->minimum();
}

void InboxView::rememberPosition() {
    topKey.reset();
    currentKey.reset();
    const InboxModel* rows = inboxModel(model());
    if (!rows)
        return;
    const QModelIndex top = indexAt(QPoint(1, 1));
    if (top.isValid()) {
        topKey = rows->rowAt(top.row()).key;
        topOffset = visualRect(top).top();
    }
    if (currentIndex().isValid())
        currentKey = rows->rowAt(currentIndex().row()).key;
}

void InboxView::restorePosition() {
    const InboxModel* rows = inboxModel(model());
    if (!rows)
        return;
    executeDelayedItemsLayout();
    if (currentKey) {
        const int row = rows->rowOfKey(*currentKey);
        if (row >= 0)
            selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    if (topKey) {
        const int row = rows->rowOfKey(*topKey);
        if (row >= 0) {
            const QRect rect = visualRect(model()->index(row, 0));
            verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top() - topOffset);
        }
    }
    topKey.reset();
    currentKey.reset();
}

} // namespace tamsorel
