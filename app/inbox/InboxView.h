#pragma once

#include "inbox/InboxModel.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace tamsorel {

class ProgressRing;

// The body of the inbox: the painted rows, and what a desktop gives them: a press held for the
// long-press time, Ctrl-click (Cmd-click on macOS) to toggle, the keyboard, and pull-to-refresh
// by scrolling up past the top of the list. It reports gestures; the list decides what they do.
class InboxView : public QListView {
    Q_OBJECT
public:
    enum class Body { Rows, Loading, Empty };

    // Scrolling up past the top by this many pixels starts a refresh.
    static constexpr int kPullThreshold = 120;
    // A pause in scrolling this long ends a pull that has not reached the threshold.
    static constexpr std::chrono::milliseconds kPullPause{350};
    // "No conversations" stands this far below the top.
    static constexpr int kEmptyTextTop = 120;
    // A pointer that has rested over the rows this long is not about to click: a new order may
    // show.
    static constexpr std::chrono::milliseconds kRestBeforeReorder{1500};

    explicit InboxView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setBody(Body body);
    Body body() const { return shown; }
    // The small ring at the top while a pull-to-refresh runs.
    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return refreshing; }

    // A printable key without Ctrl, Alt or Meta; true when it was taken. Not taken, it does
    // what keys do in a list (jump to a row by its first letters).
    std::function<bool(const QString& text)> onTyped;

    // The long-press time of the platform, through the test hook.
    static std::chrono::milliseconds longPressTime();

    // The pointer is over the rows and moved within the last `kRestBeforeReorder`, or a button
    // is down on them: the rows on screen keep their order, so that a click lands on the row
    // that was aimed at.
    bool holdsOrder() const;

    // Runs `change` of the model so that the rows on screen stay where they are, unless the
    // list stands at its very top, where rows that arrive above are meant to be seen.
    template <typename Change> void keepingPlace(Change&& change) {
        const bool away = isScrolledAway();
        if (away)
            rememberPosition();
        std::forward<Change>(change)();
        if (away)
            restorePosition();
    }

signals:
    void tapped(const QModelIndex& index);
    // A long press, Ctrl-click, or Space: select or toggle.
    void held(const QModelIndex& index);
    void escapePressed();
    void pulled();
    // A right-click (or the menu key) on a row: the list offers its actions at `globalPos`.
    void menuAsked(const QModelIndex& index, const QPoint& globalPos);
    // The rows stopped holding their order (the pointer left, rested, or let go).
    void orderReleased();

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = {}) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool isScrolledAway() const;
    void pointerMoved();
    void releaseOrderIfFree();
    void placeRings();
    void rememberPosition();
    void restorePosition();

    Body shown = Body::Rows;
    bool refreshing = false;
    ProgressRing* loadingRing = nullptr;
    ProgressRing* pullRing = nullptr;

    // The press in progress.
    QPersistentModelIndex pressed;
    QPoint pressedAt;
    bool pressConsumed = false;
    QTimer holdTimer;

    // Where the pointer is, for holding the rows' order.
    bool pointerInside = false;
    bool buttonDown = false;
    QTimer restTimer;

    // Pull-to-refresh by wheel or trackpad.
    qreal pull = 0;
    QTimer pullPause;

    // Where the list stood before a reset: the top row's key and how far it was scrolled in.
    std::optional<InboxModel::RowKey> topKey;
    int topOffset = 0;
    std::optional<InboxModel::RowKey> currentKey;
};

} // namespace tamsorel
