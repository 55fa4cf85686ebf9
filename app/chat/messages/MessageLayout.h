#pragma once

#include "chat/messages/MessageModel.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTextCharFormat>

class QPainter;
#include <optional>

// Where the parts of a message row go: sizes, the text layout, and hit-testing.
namespace tamsorel::message_layout {

constexpr int kListTop = 12;    // above the first row
constexpr int kRowGap = 12;     // after every row
constexpr int kSideMargin = 12; // between the list's edges and the avatars
constexpr int kAvatarGap = 8;   // between an avatar and its bubble
constexpr qreal kPaddingH = 14;
constexpr qreal kPaddingV = 11;
constexpr qreal kBubbleShare = 0.42; // of the window's width
constexpr qreal kLineHeight = 1.35;
constexpr qreal kAttachmentGap = 8;
constexpr qreal kFailedGap = 4;
constexpr qreal kPillPaddingH = 12;
constexpr qreal kPillPaddingV = 6;
constexpr int kPillSpace = 8; // above and below a pill
constexpr int kMinWidth = 80;
constexpr int kDaySeparator = 32; // above the first message of a day
// A text is laid out in pieces of about this many characters: the first when the row comes
// into view, the rest after "Show more", a piece per pass, so that no message of any length
// holds up the window for more than a frame.
constexpr int kTextPiece = 20'000;
// The longest stretch of characters laid out without a place to break a line; a longer one
// gets one every `kRunSegment` characters.
constexpr int kUnbrokenRun = 64;
constexpr int kRunSegment = 8;
constexpr qreal kShowMoreGap = 6;
// The tallest a message's text is laid out: the item view cannot place a taller row. About
// 90,000 characters in a bubble of a wide window; the rest is left to copying.
constexpr qreal kMaxTextHeight = 30'000;
inline const QString kShowMore = QStringLiteral("Show more");
inline const QString kRestNotShown = QStringLiteral("Copy the message to read the rest");

// The widths rows are laid out at in a window and a list of these widths.
RowWidths widthsFor(int windowWidth, int listWidth);

QFont bodyFont();
QFont pillFont();
QFont failedFont();
// The line under a failed message: what happened, and the word to click to send it again.
inline constexpr auto kFailedText = "Failed to send";
inline constexpr auto kRetryText = "Retry";
QString failedLine();
QFont dayFont();

// Lays the row out for `widths` unless it already is; returns its height (without the list's
// top padding). Asks the picture loader about the row's picture, which starts its download.
int layOut(MessageRow& row, const RowWidths& widths);
bool isLaidOut(const MessageRow& row, const RowWidths& widths);
// Forgets the layout, keeping the text: the picture's size changed.
void forgetSize(MessageRow& row);
// The agent asked for the rest of a long text ("Show more").
void showMore(MessageRow& row);
// Lays out the next piece of the text that the agent asked for; says whether there was one.
bool layOutMore(MessageRow& row, const RowWidths& widths);
QFont showMoreFont();
// A height guessed from the record alone, for rows not yet in view.
int estimate(MessageRow& row, const RowWidths& widths);
// How many text layouts have been built; for benchmarks and tests.
quint64 textLayoutsBuilt();

struct Geometry {
    QRectF content; // the bubble or the pill
    QPointF text;   // the text layout's origin
    QRectF attachment;
    QRectF failed;
    QRectF showMore;     // empty unless part of the text is not laid out
    QRectF restNotShown; // empty unless the text is too long to show whole
    QRectF day;          // the day separator above the message, if any
    std::optional<QPointF> avatar;
};
// `rowRect` is the row's area without the list's top padding.
Geometry geometryOf(const MessageRow& row, const QRect& rowRect);

// The text position under `point`, or absent when the point is outside the row's text;
// `clamp` gives the nearest position instead (for drag-selection).
std::optional<int> textPositionAt(const MessageRow& row, const Geometry& geometry, QPointF point, bool clamp);
// The link under `point`, if any.
std::optional<QString> linkAt(const MessageRow& row, const Geometry& geometry, QPointF point);
// The text shown between two positions, with line breaks as the agent typed them.
QString textBetween(const MessageRow& row, int from, int to);
// How much of the shown text is laid out.
int laidOutLength(const MessageRow& row);
// Draws the laid-out text with its origin at `origin`: the pieces that meet `area`, with the
// characters from `selectionStart` to `selectionEnd` in `selectionFormat`.
void drawText(QPainter& painter, const MessageRow& row, QPointF origin, const QRectF& area,
              int selectionStart, int selectionEnd, const QTextCharFormat& selectionFormat);

} // namespace tamsorel::message_layout
