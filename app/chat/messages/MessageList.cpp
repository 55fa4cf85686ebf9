/*
 * Shows a conversation as a scrolling list in which a row gets its real height only when it comes
 * near the view, and a guessed one until then. New messages, scrolling and width changes queue a
 * pass, which lays out the rows around the view, compares their heights with those the item view
 * holds and, where they differ, places the items again while holding the scroll position steady.
 * Jumps measure the rows at their target first, and wait for the show event if the list is hidden.
 * Mouse handlers turn a point into a row and its parts through one hit test, and keep a text
 * selection that stays within one message.
 */
#include "chat/messages/MessageList.h"

#include "chat/messages/ChatAttachmentView.h"
#include "chat/messages/Lightbox.h"
#include "chat/messages/MessageDelegate.h"
#include "chat/messages/MessageLayout.h"
#include "chat/messages/MessageModel.h"
#include "chat/messages/MessageTime.h"
#include "platform/OpenExternal.h"
#include "ui/ImageLoader.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QToolTip>

namespace tamsorel {
namespace {

// One frame per 50 ms, so spinners turn at no more than 20 frames a second.
constexpr int kSpinnerFrameMs = 50;
// Rows laid out beyond the view's edges, as a share of its height, so that the rows scrolled
// into view next already have their real height.
constexpr double kLookAhead = 0.5;
// Guesses corrected in one pass bring more rows into view at most this many times.
constexpr int kMaxPassRounds = 4;

} // namespace

// What lies under a point. A `row` of -1 means no row is there, and the other fields then keep
// their defaults.
struct MessageList::Hit {
    int row = -1;
    message_layout::Geometry geometry;
    bool onContent = false;
    std::optional<int> textPosition;
    std::optional<QString> link;
    bool showMore = false;
    ChatAttachmentView::Tap tap = ChatAttachmentView::Tap::None;
    bool retry = false;
};

MessageList::MessageList(QWidget* parent)
    : QListView(parent)
    , messages(new MessageModel(this))
    , selection(std::make_unique<TextSelection>()) {
    delegate = new MessageDelegate(*messages, context, *selection, this);
    setModel(messages);
    setItemDelegate(delegate);
    // Scroll bar values are pixels in this mode; the jump and anchor arithmetic below adds row
    // positions to them directly.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Selecting whole items is off: the mouse handlers select text inside a message instead.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    // Move events must arrive with no button held, or the cursor shape would not follow the links
    // and text under it.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoScroll(false);
    verticalScrollBar()->setSingleStep(40);
    setAccessibleName(QStringLiteral("Messages"));
    theme::follow(this, [this] {
        QPalette colours = palette();
        colours.setColor(QPalette::Base, theme::surface);
        setPalette(colours);
        // The viewport keeps the palette it had when it was first painted.
        viewport()->setPalette(colours);
    });
    viewport()->setAutoFillBackground(true);

    // Fires once per start. paintEvent starts it again when it has painted something animated, so
    // the ticking ends by itself once no spinner is in view.
    spinnerTimer.setSingleShot(true);
    spinnerTimer.setInterval(kSpinnerFrameMs);
    connect(&spinnerTimer, &QTimer::timeout, this, [this] {
        // Emptied before the repaint, which collects the region afresh; a spinner that has gone or
        // scrolled away drops out this way.
        const QRegion region = spinnerRegion;
        spinnerRegion = {};
        viewport()->update(region);
    });
    connect(messages, &QAbstractItemModel::rowsInserted, this, &MessageList::schedulePass);
    connect(messages, &QAbstractItemModel::rowsRemoved, this, [this] {
        // The selected message may have gone with them.
        if (selectionOwner && messages->indexOf(selectionOwner.get()) < 0)
            clearTextSelection();
        schedulePass();
    });
    // Unlike inserted or removed rows, replaced ones leave the item view with heights that belong
    // to other messages, so it is told to place the items again as well.
    connect(messages, &MessageModel::rowsReplaced, this, [this] {
        clearTextSelection();
        scheduleDelayedItemsLayout();
        schedulePass();
    });
    connect(&ImageLoader::instance(), &ImageLoader::settled, this, &MessageList::pictureSettled);
}

MessageList::~MessageList() = default;

// The context is stored before the list goes to the model, so that whatever the model's signals
// set off already sees the new one. If the rows turn out unchanged, the new context still has to
// be painted.
void MessageList::setMessages(const QJsonArray& list, const MessageListContext& newContext) {
    const bool contextChanged = !(newContext == context);
    if (contextChanged)
        context = newContext;
    const bool rowsChanged = messages->setMessages(list);
    if (contextChanged && !rowsChanged)
        viewport()->update();
}

// The reading position, for goTo to restore later. Absent until the list has been shown once, and
// while it is empty. A default Place stands for the end; a list too short to scroll also counts as
// being at its end, its value and maximum both being 0.
std::optional<MessageList::Place> MessageList::place() const {
    if (!shownOnce || messages->rowCount() == 0)
        return std::nullopt;
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() >= bar->maximum())
        return Place{};
    // `offset` is how many pixels of the top row are scrolled out of view: a row whose top is at
    // -30 gives 30.
    const int row = std::max(0, rowAtY(0));
    return Place{.messageId = messages->row(row).record.value(QLatin1String("id")),
                 .row = row,
                 .offset = -visualRect(messages->index(row)).top(),
                 .atEnd = false};
}

// Brings the view back to a place. Rows near the target may still have guessed heights, so they
// are measured before the scroll value is worked out.
void MessageList::goTo(const Place& target) {
    if (target.atEnd) {
        scrollToBottom();
        return;
    }
    // Positions mean nothing in a hidden or empty list. The target is kept, replacing an earlier
    // one, until showEvent takes it up.
    if (!isVisible() || messages->rowCount() == 0) {
        pendingPlace = target;
        return;
    }
    pendingPlace.reset();
    // The message by its id, else the row it was in.
    int row = -1;
    // An undefined id skips the search, since it would equal the id of a record that has none.
    for (int i = 0; i < messages->rowCount() && !target.messageId.isUndefined(); ++i) {
        if (messages->row(i).record.value(QLatin1String("id")) == target.messageId) {
            row = i;
            break;
        }
    }
    // The message is gone, so its old row number serves, held to the last row: row 40 in a list of
    // 30 becomes 29.
    if (row < 0)
        row = std::min(target.row, messages->rowCount() - 1);
    // Widths come first because row heights depend on them; then any postponed item layout is
    // carried out, so that the positions read below are current.
    updateWidths();
    executeDelayedItemsLayout();
    // Lay out the rows that will fill the view from that message on, so the jump lands on them.
    const int wanted = static_cast<int>(viewport()->height() * (1 + kLookAhead)) + target.offset;
    // For a view 600 high and an offset of 50, rows are measured until they fill 600 * 1.5 + 50 =
    // 950 pixels. The offset counts because that much of the first row ends up above the view.
    int filled = 0;
    bool changed = false;
    for (int i = row; i < messages->rowCount() && filled < wanted; ++i) {
        const int height = message_layout::layOut(messages->row(i), delegate->widths());
        changed = changed || height != laidOutHeight(i);
        filled += height;
    }
    if (changed)
        doItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    // The row's top is relative to the viewport, so the current scroll value is added: value 300,
    // top 120 and offset 30 scroll to 450. The bar limits the result to its range.
    bar->setValue(bar->value() + visualRect(messages->index(row)).top() + target.offset);
}

// Works like goTo, but measures upwards from the last row, as it is the rows above the end that
// will fill the view.
void MessageList::scrollToBottom() {
    const int count = messages->rowCount();
    if (count == 0)
        return;
    if (!isVisible()) {
        pendingPlace = Place{};
        return;
    }
    pendingPlace.reset();
    updateWidths();
    executeDelayedItemsLayout();
    // Lay out the rows that will fill the view at the end first, so the jump lands on them.
    const int wanted = static_cast<int>(viewport()->height() * (1 + kLookAhead));
    int filled = 0;
    bool changed = false;
    for (int row = count - 1; row >= 0 && filled < wanted; --row) {
        const int height = message_layout::layOut(messages->row(row), delegate->widths());
        changed = changed || height != laidOutHeight(row);
        filled += height;
    }
    if (changed)
        doItemsLayout();
    // The maximum is read after the items were placed again; read earlier, it would still rest on
    // guessed heights.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString MessageList::selectedText() const {
    if (selection->isEmpty())
        return {};
    return message_layout::textBetween(*selection->row, selection->start(), selection->end());
}

// Returns false and leaves the clipboard as it was when no text is selected.
bool MessageList::copySelection() {
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

// Row widths depend on the window's width as well as the list's, so the list must hear of window
// resizes that leave its own size alone. It may be moved to another window, hence the check at
// each show. A list that is itself the window needs no filter: resizeEvent covers it.
void MessageList::watchWindow() {
    QWidget* top = window();
    if (top == watchedWindow || top == this)
        return;
    if (watchedWindow)
        watchedWindow->removeEventFilter(this);
    watchedWindow = top;
    top->installEventFilter(this);
}

void MessageList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    shownOnce = true;
    watchWindow();
    updateWidths();
    if (pendingPlace) {
        // After the layout that showing asks for.
        QTimer::singleShot(0, this, [this] {
            // Taken out before the jump, because goTo may store a new pending place. It is also
            // empty if another jump has cleared it in the meantime.
            if (const std::optional<Place> target = std::exchange(pendingPlace, std::nullopt))
                goTo(*target);
        });
    }
}

bool MessageList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow && event->type() == QEvent::Resize)
        updateWidths();
    return QListView::eventFilter(watched, event);
}

void MessageList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateWidths();
}

// Called from several events that can report the same resize; equal widths end it early, so the
// costly layout is asked for once.
void MessageList::updateWidths() {
    const RowWidths widths = message_layout::widthsFor(window()->width(), viewport()->width());
    if (widths == delegate->widths())
        return;
    delegate->setWidths(widths);
    scheduleDelayedItemsLayout();
    schedulePass();
}

// Scrolling brings rows with guessed heights near the view, so each scroll queues a pass,
// including the scrolling done by the pass itself.
void MessageList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    schedulePass();
}

// Many changes within one turn of the event loop share a single pass; `passQueued` stays set until
// that pass begins.
void MessageList::schedulePass() {
    if (passQueued)
        return;
    passQueued = true;
    // Queued at normal priority: it runs before the repaint that the change asked for.
    QMetaObject::invokeMethod(this, &MessageList::layOutVisible, Qt::QueuedConnection);
}

// The row's area in viewport coordinates, stretched to the full viewport width whatever width the
// item reports.
QRect MessageList::rowRect(int row) const {
    const QRect item = visualRect(messages->index(row));
    return QRect(0, item.top(), viewport()->width(), item.height());
}

int MessageList::laidOutHeight(int row) const {
    // The item view measures an item's rectangle anew on each call, but places the items by
    // the heights of its last layout: the gap to the next item is what the view laid out.
    const int top = visualRect(messages->index(row)).top();
    // The last row has no next one, so the end of the contents, moved into viewport coordinates,
    // takes its place: contents 2000 high scrolled by 1500 end at 500, and a last row with its top
    // at 420 is 80 high.
    const int next = row + 1 < messages->rowCount() ? visualRect(messages->index(row + 1)).top()
                                                    : contentsSize().height() - verticalOffset();
    // The first item also holds the list's top padding, which layOut does not count: a gap of 92
    // means a row of 80.
    return next - top - (row == 0 ? message_layout::kListTop : 0);
}

// Binary search for the last row that starts at or above `y`. A `y` above the first row gives row
// 0 and one below the last row gives the last, so a caller that needs the point to be inside the
// row must check that. Only an empty list gives -1.
int MessageList::rowAtY(int y) const {
    const int count = messages->rowCount();
    if (count == 0)
        return -1;
    int low = 0;
    int high = count - 1;
    while (low < high) {
        // Rounded up so that the search ends: with low 3 and high 4, rounding down would give 3
        // and `low = middle` would change nothing.
        const int middle = (low + high + 1) / 2;
        if (visualRect(messages->index(middle)).top() <= y)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// One pass: first adds a piece to the long texts being expanded, then corrects the heights of the
// rows near the view.
void MessageList::layOutVisible() {
    // Cleared first, so that a change made during the pass can queue the next one.
    passQueued = false;
    if (messages->rowCount() == 0 || !isVisible())
        return;
    executeDelayedItemsLayout();
    // A long text the agent asked to see in full grows by a piece per pass, the window
    // painting in between.
    const int look = static_cast<int>(viewport()->height() * kLookAhead);
    // `growing` says that a text gained a piece in this pass, which stops the view from sticking
    // to the end; `pending` says that such a text has more pieces to come.
    bool pending = false;
    growing = false;
    for (int row = rowAtY(-look), last = rowAtY(viewport()->height() + look); row <= last; ++row) {
        MessageRow& message = messages->row(row);
        if (message_layout::layOutMore(message, delegate->widths())) {
            growing = true;
            pending = pending || message.piecesPending();
        }
    }
    layOutRowsInView();
    growing = false;
    // Goes through a timer because a pass queued directly would run ahead of the repaint and the
    // window would not show the text growing.
    if (pending)
        QTimer::singleShot(0, this, &MessageList::schedulePass);
}

// Makes the item view's heights match the real ones. Correcting a guess moves the rows after it,
// and a shorter row lets others into view that are still guessed, so the check repeats until a
// round finds nothing to correct or the rounds run out.
void MessageList::layOutRowsInView() {
    const RowWidths widths = delegate->widths();
    const int look = static_cast<int>(viewport()->height() * kLookAhead);
    for (int round = 0; round < kMaxPassRounds; ++round) {
        const int first = rowAtY(-look);
        const int last = rowAtY(viewport()->height() + look);
        bool changed = false;
        // The anchor is the first row on screen whose height was already right; its position
        // before the correction is what the scroll bar restores afterwards.
        int anchorRow = -1;
        int anchorTop = 0;
        for (int row = first; row <= last; ++row) {
            const QRect area = rowRect(row);
            // A row may have been laid out while painted or hit-tested; what counts is whether
            // the view gave it the height it has.
            if (message_layout::layOut(messages->row(row), widths) != laidOutHeight(row)) {
                changed = true;
            } else if (anchorRow < 0 && area.bottom() >= 0 && area.top() < viewport()->height()) {
                // Rows already right stay where they are on screen.
                anchorRow = row;
                anchorTop = area.top();
            }
        }
        if (!changed)
            return;
        // Every row on screen had a wrong height, so the one at the top edge is held instead.
        if (anchorRow < 0) {
            anchorRow = rowAtY(0);
            anchorTop = rowRect(anchorRow).top();
        }
        QScrollBar* bar = verticalScrollBar();
        // A text that grows under the agent's eyes stays where it is read, even at the end.
        const bool atBottom = !growing && bar->value() >= bar->maximum() && bar->maximum() > 0;
        // Both `atBottom` and the anchor's top are taken before this call, which moves the rows
        // and changes the scroll range.
        doItemsLayout();
        // At the end, the view follows the new end. Elsewhere it scrolls by as much as the anchor
        // moved: from 200 to 260 adds 60 to the value, which puts the row back at 200.
        if (atBottom)
            bar->setValue(bar->maximum());
        else
            bar->setValue(bar->value() + rowRect(anchorRow).top() - anchorTop);
    }
}

// A picture has finished loading or failed. Where it is a message's attachment, the row's size may
// change, so its layout is dropped; where it is a flag or an avatar, a repaint is enough.
void MessageList::pictureSettled(const QString& url) {
    // The visitor's flag and the agent's picture stand beside many rows.
    bool everyRow = url == context.flagUrl || url == context.agentAvatar;
    bool resized = false;
    const int height = viewport()->height();
    for (int row = 0; row < messages->rowCount(); ++row) {
        MessageRow& message = messages->row(row);
        // A row that was never laid out holds no size to forget.
        if (!message.laidOutFor)
            continue;
        const MessageContent& content = message.content();
        if (content.userAvatar == url)
            everyRow = true;
        if (!content.attachment || ChatAttachmentView::pictureKey(message, *content.attachment) != url)
            continue;
        // A picture that cannot be shown takes a box of another size.
        message_layout::forgetSize(message);
        resized = true;
        const QRect area = rowRect(row);
        if (area.bottom() >= 0 && area.top() < height)
            viewport()->update(area);
    }
    if (resized)
        schedulePass();
    if (everyRow)
        viewport()->update();
}

// The delegate reports back through its fields: they are reset here, filled while the base class
// paints the rows, and read afterwards.
void MessageList::paintEvent(QPaintEvent* event) {
    delegate->paintArea = event->rect();
    delegate->animated = {};
    delegate->sizeChangedWhilePainting = false;
    QListView::paintEvent(event);
    // The items cannot be placed anew in the middle of painting, so a size found to differ there
    // is left to a pass.
    if (delegate->sizeChangedWhilePainting)
        schedulePass();
    if (!delegate->animated.isEmpty()) {
        // Added to rather than replaced, since one paint may cover only some of the spinners. A
        // running timer is left alone, or frequent repaints would keep putting off the next frame.
        spinnerRegion += delegate->animated;
        if (!spinnerTimer.isActive())
            spinnerTimer.start();
    }
}

bool MessageList::viewportEvent(QEvent* event) {
    // The model's text as hover help is not wanted here: a message shows when it was written.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        const std::optional<QDateTime> time = hit.row >= 0 && hit.onContent
                                                  ? message_time::timeOf(messages->row(hit.row).record)
                                                  : std::nullopt;
        // The content's rectangle is passed along so that the help disappears once the pointer
        // leaves the bubble.
        if (time)
            QToolTip::showText(help->globalPos(), message_time::hoverText(*time), viewport(),
                               hit.geometry.content.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::WhatsThis)
        return true;
    return QListView::viewportEvent(event);
}

// Absent for a row out of range or a message that has not failed. The row is laid out first
// because the geometry is worked out from its layout.
std::optional<QRect> MessageList::retryRect(int row) const {
    if (row < 0 || row >= messages->rowCount())
        return std::nullopt;
    MessageRow& message = messages->row(row);
    if (!message.content().failed)
        return std::nullopt;
    message_layout::layOut(message, delegate->widths());
    return message_layout::geometryOf(message, MessageDelegate::rowArea(row, rowRect(row)))
        .failed.toAlignedRect();
}

// Finds what is under a viewport point, laying the row out if needed. With `clampText`, a point
// beside the text gives the nearest text position instead of none.
MessageList::Hit MessageList::hitAt(QPoint point, bool clampText) const {
    Hit hit;
    const int row = rowAtY(point.y());
    if (row < 0)
        return hit;
    const QRect item = rowRect(row);
    // rowAtY gives the nearest row even for a point beyond the rows, such as the empty space under
    // a short list.
    if (point.y() < item.top() || point.y() > item.bottom())
        return hit;
    MessageRow& message = messages->row(row);
    message_layout::layOut(message, delegate->widths());
    hit.row = row;
    hit.geometry = message_layout::geometryOf(message, MessageDelegate::rowArea(row, item));
    hit.onContent = hit.geometry.content.contains(point);
    hit.textPosition = message_layout::textPositionAt(message, hit.geometry, point, clampText);
    if (!hit.onContent)
        return hit;
    hit.link = message_layout::linkAt(message, hit.geometry, point);
    hit.showMore = hit.geometry.showMore.contains(point);
    const MessageContent& content = message.content();
    hit.retry = content.failed && hit.geometry.failed.contains(point);
    if (content.attachment && hit.geometry.attachment.contains(point))
        hit.tap = ChatAttachmentView::tapOf(message, *content.attachment);
    return hit;
}

void MessageList::updateRow(const MessageRow* row) {
    const int index = row ? messages->indexOf(row) : -1;
    if (index >= 0)
        viewport()->update(rowRect(index));
}

// Sets the selection and repaints both the row that loses it and the row that gains it. Equal
// `anchor` and `cursor` make an empty selection, which still marks the row for Shift-click and
// Select All.
void MessageList::selectText(const MessageRow* row, int anchor, int cursor) {
    if (selection->row != row)
        updateRow(selection->row);
    selection->row = row;
    selection->anchor = anchor;
    selection->cursor = cursor;
    const int index = row ? messages->indexOf(row) : -1;
    // `selection` holds a bare pointer; this owning one keeps the row alive even if the model
    // drops it before the selection is cleared.
    selectionOwner = index >= 0 ? messages->rowPointer(index) : nullptr;
    updateRow(row);
}

void MessageList::clearTextSelection() {
    if (!selection->row)
        return;
    // Remembered because the selection is emptied before the repaint. The owner is released last,
    // so the pointer is still good while the row is looked up.
    const MessageRow* previous = selection->row;
    *selection = {};
    updateRow(previous);
    selectionOwner.reset();
}

void MessageList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const Hit hit = hitAt(point);
    // The press is remembered so that the release can tell a click from a drag and check that both
    // ends fell on the same row and link.
    pressPoint = point;
    pressLink = hit.link;
    pressRow = hit.row;
    if (hit.row >= 0 && hit.textPosition) {
        const MessageRow* row = &messages->row(hit.row);
        // Shift moves only the cursor end, and only within the message that holds the selection;
        // elsewhere a new, empty selection starts at the point.
        if (event->modifiers() & Qt::ShiftModifier && selection->row == row)
            selectText(row, selection->anchor, *hit.textPosition);
        else
            selectText(row, *hit.textPosition, *hit.textPosition);
        selecting = true;
    } else {
        clearTextSelection();
    }
    event->accept();
}

void MessageList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // A drag stays with the message it began in: the position is clamped to that text however far
    // the pointer goes, even over other rows.
    if (selecting && (event->buttons() & Qt::LeftButton) && selection->row) {
        const int index = messages->indexOf(selection->row);
        if (index >= 0) {
            const message_layout::Geometry geometry =
                message_layout::geometryOf(*selection->row, MessageDelegate::rowArea(index, rowRect(index)));
            if (const auto position = message_layout::textPositionAt(*selection->row, geometry, point, true);
                position && *position != selection->cursor)
                selectText(selection->row, selection->anchor, *position);
        }
        event->accept();
        return;
    }
    const Hit hit = hitAt(point);
    if (hit.link || hit.retry || hit.showMore || hit.tap != ChatAttachmentView::Tap::None)
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (hit.textPosition)
        viewport()->setCursor(Qt::IBeamCursor);
    else
        viewport()->unsetCursor();
    event->accept();
}

void MessageList::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasSelecting = selecting;
    selecting = false;
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint point = event->position().toPoint();
    // With a drag distance of 10, moving 3 across and 4 down gives 7 and still counts as a click.
    const bool click = (point - pressPoint).manhattanLength() < QApplication::startDragDistance();
    // A tiny movement that did select characters is a selection, not a click, so nothing is
    // opened.
    if (click && (!wasSelecting || selection->isEmpty())) {
        const Hit hit = hitAt(point);
        // The link has to be the one pressed; releasing on a different link does not open it.
        if (hit.row == pressRow && hit.link && hit.link == pressLink)
            openExternal(*hit.link);
        else if (hit.row == pressRow && hit.retry)
            emit retryRequested(messages->row(hit.row).record.value(QLatin1String("id")).toString());
        else if (hit.row == pressRow)
            tap(hit);
    }
    event->accept();
}

void MessageList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.row < 0 || !hit.textPosition)
        return;
    const MessageRow& row = messages->row(hit.row);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, row.shownText);
    words.setPosition(*hit.textPosition);
    // At the start of a word the position itself is the start, as stepping back would take in what
    // comes before. In "hello world", position 6 stays 6, while position 7 steps back to 6.
    int start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                    ? *hit.textPosition
                    : static_cast<int>(words.toPreviousBoundary());
    // Looking for the start moved the finder, so it is put back; from position 7 the next boundary
    // is then 11.
    words.setPosition(*hit.textPosition);
    int end = static_cast<int>(words.toNextBoundary());
    // The finder answers -1 when there is no further boundary, which here means the edge of the
    // text.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = static_cast<int>(row.shownText.size());
    selectText(&row, start, end);
    event->accept();
}

void MessageList::tap(const Hit& hit) {
    // Only notes the request: the text is laid out by the passes that follow, a piece in each.
    if (hit.row >= 0 && hit.showMore) {
        message_layout::showMore(messages->row(hit.row));
        schedulePass();
        return;
    }
    if (hit.row < 0 || hit.tap == ChatAttachmentView::Tap::None)
        return;
    const MessageContent& content = messages->row(hit.row).content();
    if (!content.attachment)
        return;
    switch (hit.tap) {
    case ChatAttachmentView::Tap::LightboxBytes:
        Lightbox::showBytes(window(), content.attachment->localBytes);
        emit pictureOpened();
        break;
    case ChatAttachmentView::Tap::LightboxUrl:
        Lightbox::showUrl(window(), content.attachment->url);
        emit pictureOpened();
        break;
    case ChatAttachmentView::Tap::OpenUrl:
        openExternal(content.attachment->url);
        break;
    case ChatAttachmentView::Tap::None:
        break;
    }
}

void MessageList::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
    } else if (event->matches(QKeySequence::SelectAll) && selection->row) {
        // Select All covers one message, the one last clicked or selected in, not the whole
        // conversation.
        selectText(selection->row, 0, static_cast<int>(selection->row->shownText.size()));
    } else if (event->key() == Qt::Key_Escape && !selection->isEmpty()) {
        clearTextSelection();
    } else if (event->key() == Qt::Key_Up) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event->key() == Qt::Key_PageUp) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Space) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Home) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End) {
        // Not the bar's own maximum, which may rest on guessed heights: the last rows are measured
        // first.
        scrollToBottom();
    } else {
        // Other keys are passed on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

void MessageList::contextMenuEvent(QContextMenuEvent* event) {
    const Hit hit = hitAt(event->pos());
    const MessageRow* row = hit.row >= 0 ? &messages->row(hit.row) : nullptr;
    // The selection when the click is on it, else the whole text of the message clicked.
    QString text;
    // A selection counts as clicked when it is in the same message; where in the text the click
    // fell is not compared.
    if (row && selection->row == row && !selection->isEmpty())
        text = selectedText();
    else if (row)
        text = row->content().text;
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!text.isEmpty());
    // The menu runs its own event loop, during which rows may be replaced, so the actions hold
    // copies of the text and the link instead of the row.
    connect(copy, &QAction::triggered, this, [text] { QGuiApplication::clipboard()->setText(text); });
    if (hit.link) {
        const QString link = *hit.link;
        connect(menu.addAction(QStringLiteral("Open link")), &QAction::triggered, this,
                [link] { openExternal(link); });
    }
    menu.exec(event->globalPos());
}

} // namespace tamsorel
