/*
 * Draws the rows of the message list. paint() makes sure the row is laid out, asks message_layout
 * where its parts go, and hands these places to the painters of the day line, the system pill or
 * the bubble. Line breaks and sizes come from the layout cached in the row. Painting is const, so
 * what it finds out goes into the mutable members animated and sizeChangedWhilePainting, which it
 * adds to and does not clear.
 */
#include "chat/messages/MessageDelegate.h"

#include "chat/messages/ChatAttachmentView.h"
#include "chat/messages/MessageTime.h"
#include "chat/messages/MsgSideAvatar.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tamsorel {
namespace {

constexpr qreal kRadius = 16;
constexpr qreal kTailRadius = 4;
constexpr qreal kPendingOpacity = 0.85;
constexpr qreal kFailedTextOpacity = 0.8;
constexpr qreal kDayLineGap = 10;

// A rectangle with its own radius at each corner.
QPainterPath bubblePath(const QRectF& box, qreal bottomLeft, qreal bottomRight) {
    // Runs clockwise, starting just right of the top left corner. arcTo() takes the square around
    // a full circle, so its sides are twice the radius, and a sweep of -90 degrees is a clockwise
    // quarter.
    QPainterPath path;
    const qreal top = kRadius;
    path.moveTo(box.left() + top, box.top());
    path.lineTo(box.right() - top, box.top());
    path.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottomRight);
    path.arcTo(QRectF(box.right() - 2 * bottomRight, box.bottom() - 2 * bottomRight, 2 * bottomRight,
                      2 * bottomRight),
               0, -90);
    path.lineTo(box.left() + bottomLeft, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(box.left(), box.top() + top);
    path.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

// The model, the context and the selection are kept as references, so they must outlive the
// delegate.
MessageDelegate::MessageDelegate(const MessageModel& model, const MessageListContext& context,
                                 const TextSelection& selection, QObject* parent)
    : QAbstractItemDelegate(parent)
    , model(model)
    , context(context)
    , selection(selection) {}

// The first row carries the list's top padding inside its item rectangle. sizeHint() adds it and
// this takes it off again, so the two must change together.
QRect MessageDelegate::rowArea(int row, const QRect& itemRect) {
    return row == 0 ? itemRect.adjusted(0, message_layout::kListTop, 0, 0) : itemRect;
}

QColor MessageDelegate::bubbleColor(const MessageContent& content) {
    if (content.sender != MessageContent::Sender::Agent)
        return theme::visitorBubble;
    return content.failed ? theme::danger : theme::accent;
}

// Gives the real height once a row is laid out and a guess before that. The width of 1 carries no
// information, as rows are laid out for rowWidths.
QSize MessageDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    MessageRow& row = model.row(index.row());
    const int height = message_layout::estimate(row, rowWidths);
    return {1, height + (index.row() == 0 ? message_layout::kListTop : 0)};
}

void MessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    MessageRow& row = model.row(index.row());
    const QRect area = rowArea(index.row(), option.rect);
    // Has to be asked before layOut(), which makes the answer yes.
    const bool known = message_layout::isLaidOut(row, rowWidths);
    const int height = message_layout::layOut(row, rowWidths);
    // A row first laid out here was placed by its guess. Guessed at 60 and measured at 80, it is
    // painted 80 high in a space of 60, and the flag tells that the list's positions are out of
    // date.
    if (!known && height != area.height())
        sizeChangedWhilePainting = true;
    const message_layout::Geometry geometry = message_layout::geometryOf(row, area);
    // The painters below leave opacity, pen and font changed; restoring at the end keeps a pending
    // row from fading the rows after it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.dayBreak && row.day)
        paintDay(*painter, *row.day, geometry.day);
    if (row.content().sender == MessageContent::Sender::System)
        paintPill(*painter, row, geometry);
    else
        paintBubble(*painter, row, geometry);
    painter->restore();
}

void MessageDelegate::paintDay(QPainter& painter, QDate day, const QRectF& band) const {
    const QString label = message_time::dayLabel(day, QDate::currentDate());
    const QFont font = message_layout::dayFont();
    const qreal width = std::ceil(QFontMetricsF(font).horizontalAdvance(label));
    const QRectF text(band.center().x() - width / 2, band.top(), width, band.height());
    const qreal middle = std::round(band.center().y()) + 0.5;
    painter.setPen(QPen(theme::divider, 1));
    const qreal margin = message_layout::kSideMargin + MsgSideAvatar::kDiameter + message_layout::kAvatarGap;
    // The label is centred, so checking the left side serves for both. When there is no room
    // beside it, the day is shown without lines.
    if (text.left() - kDayLineGap > band.left() + margin) {
        painter.drawLine(QPointF(band.left() + margin, middle), QPointF(text.left() - kDayLineGap, middle));
        painter.drawLine(QPointF(text.right() + kDayLineGap, middle), QPointF(band.right() - margin, middle));
    }
    painter.setFont(font);
    painter.setPen(theme::textSecondary);
    painter.drawText(text, Qt::AlignCenter, label);
}

void MessageDelegate::paintPill(QPainter& painter, const MessageRow& row,
                                const message_layout::Geometry& geometry) const {
    // Half the border's width is taken off at every side, so that the border stays inside the
    // content rectangle.
    const QRectF pill = geometry.content.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme::divider, 1));
    painter.setBrush(theme::raised);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    if (row.pieces.empty())
        return;
    painter.setPen(theme::textSecondary);
    QTextCharFormat format;
    format.setBackground(theme::withAlpha(theme::accent, 0.25));
    // The row is matched by its address, so a selected row must stay where it is in memory. For
    // other rows the range is 0 to 0, which drawText() treats as nothing selected.
    const bool selected = selection.row == &row && !selection.isEmpty();
    message_layout::drawText(painter, row, geometry.text, paintArea, selected ? selection.start() : 0,
                             selected ? selection.end() : 0, format);
}

void MessageDelegate::paintBubble(QPainter& painter, MessageRow& row,
                                  const message_layout::Geometry& geometry) const {
    const MessageContent& content = row.content();
    const bool agent = content.sender == MessageContent::Sender::Agent;
    if (content.pending)
        painter.setOpacity(kPendingOpacity);
    const QColor color = bubbleColor(content);
    // The tight corner is the one next to the avatar: bottom right for an agent, bottom left for
    // the visitor.
    const QPainterPath path =
        bubblePath(geometry.content, agent ? kRadius : kTailRadius, agent ? kTailRadius : kRadius);
    // A faint shadow: two soft layers under the bubble.
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withAlpha(theme::bubbleShadow, 10 / 255.0));
    painter.drawPath(path.translated(0, 2));
    painter.setBrush(theme::withAlpha(theme::bubbleShadow, 16 / 255.0));
    painter.drawPath(path.translated(0, 1));
    painter.setBrush(color);
    painter.drawPath(path);

    if (!row.pieces.empty() && !content.text.isEmpty()) {
        painter.setPen(theme::onFill);
        QTextCharFormat format;
        // Selected text swaps the bubble's two colours, which works on a failed bubble as well as
        // on a normal one.
        format.setBackground(theme::onFill);
        format.setForeground(color);
        const bool selected = selection.row == &row && !selection.isEmpty();
        message_layout::drawText(painter, row, geometry.text, paintArea, selected ? selection.start() : 0,
                                 selected ? selection.end() : 0, format);
    }
    if (!geometry.showMore.isEmpty() || !geometry.restNotShown.isEmpty()) {
        painter.save();
        QFont font = message_layout::showMoreFont();
        font.setUnderline(!geometry.showMore.isEmpty());
        painter.setFont(font);
        if (!geometry.showMore.isEmpty()) {
            painter.setPen(theme::onFill);
            painter.drawText(geometry.showMore, Qt::AlignLeft | Qt::AlignVCenter, message_layout::kShowMore);
        } else {
            painter.setPen(theme::withAlpha(theme::onFill, kFailedTextOpacity));
            painter.drawText(geometry.restNotShown, Qt::AlignLeft | Qt::AlignVCenter,
                             message_layout::kRestNotShown);
        }
        painter.restore();
    }
    // When something in the attachment moves, its rectangle, rounded outwards to whole pixels,
    // joins the region to be painted again.
    if (content.attachment &&
        ChatAttachmentView::paint(painter, geometry.attachment, row, *content.attachment))
        animated += geometry.attachment.toAlignedRect();
    if (content.failed) {
        painter.setFont(message_layout::failedFont());
        painter.setPen(theme::withAlpha(theme::onFill, kFailedTextOpacity));
        const QString done = QString::fromLatin1(message_layout::kFailedText) + QStringLiteral(" · ");
        painter.drawText(geometry.failed, Qt::AlignLeft | Qt::AlignVCenter, done);
        // The whole line sends the message again; the word says so.
        QFont retry = message_layout::failedFont();
        retry.setUnderline(true);
        painter.setFont(retry);
        painter.setPen(theme::onFill);
        // Starts where the first part ends, since just the word is underlined. Both parts together
        // must spell failedLine(), whose width layOut() reserved in the bubble.
        painter.drawText(geometry.failed.adjusted(
                             QFontMetricsF(message_layout::failedFont()).horizontalAdvance(done), 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(message_layout::kRetryText));
    }
    if (geometry.avatar) {
        MsgSideAvatar::Inputs inputs;
        if (agent) {
            inputs = {.isAgent = true,
                      .name = context.agentName,
                      .color = theme::accent,
                      .url = content.agentAvatarUrl(context.agentAvatar),
                      .flagUrl = {}};
        } else {
            inputs = {.isAgent = false,
                      .name = context.visitorName,
                      .color = context.visitorColor,
                      .url = {},
                      .flagUrl = context.flagUrl};
        }
        MsgSideAvatar::paint(painter, *geometry.avatar, inputs);
    }
}

} // namespace tamsorel
