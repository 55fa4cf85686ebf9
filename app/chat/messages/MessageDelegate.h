#pragma once

#include "chat/messages/MessageLayout.h"
#include "chat/messages/MessageList.h"
#include "chat/messages/MessageModel.h"

#include <QAbstractItemDelegate>
#include <QRegion>

namespace tamsorel {

// A stretch of selected text inside one message.
struct TextSelection {
    const MessageRow* row = nullptr;
    int anchor = 0;
    int cursor = 0;
    bool isEmpty() const { return !row || anchor == cursor; }
    int start() const { return std::min(anchor, cursor); }
    int end() const { return std::max(anchor, cursor); }
};

// Paints message rows: bubbles, system pills, avatars and attachments, from each row's cached
// layout. Rows that have not been laid out report a guessed height.
class MessageDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    MessageDelegate(const MessageModel& model, const MessageListContext& context,
                    const TextSelection& selection, QObject* parent = nullptr);

    void setWidths(const RowWidths& widths) { rowWidths = widths; }
    const RowWidths& widths() const { return rowWidths; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's area without the list's top padding.
    static QRect rowArea(int row, const QRect& itemRect);
    static QColor bubbleColor(const MessageContent& content);

    // Filled while painting: spinners that want another frame, and whether a row was painted
    // with a height that its layout no longer has.
    mutable QRegion animated;
    // The part of the list being painted: of a tall text only what meets it is drawn.
    mutable QRectF paintArea;
    mutable bool sizeChangedWhilePainting = false;

private:
    void paintDay(QPainter& painter, QDate day, const QRectF& band) const;
    void paintPill(QPainter& painter, const MessageRow& row, const message_layout::Geometry& geometry) const;
    void paintBubble(QPainter& painter, MessageRow& row, const message_layout::Geometry& geometry) const;

    const MessageModel& model;
    const MessageListContext& context;
    const TextSelection& selection;
    RowWidths rowWidths;
};

} // namespace tamsorel
