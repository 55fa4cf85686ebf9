#pragma once

#include "chat/MessageModel.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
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

// The widths rows are laid out at in a window and a list of these widths.
RowWidths widthsFor(int windowWidth, int listWidth);

QFont bodyFont();
QFont pillFont();
QFont failedFont();
// The line under a failed message: what happened, and the word to click to send it again.
inline constexpr auto kFailedText = "Failed to send";
inline constexpr auto kRetryText = "Retry";
QString failedLine();

// Lays the row out for `widths` unless it already is; returns its height (without the list's
// top padding). Asks the picture loader about the row's picture, which starts its download.
int layOut(MessageRow& row, const RowWidths& widths);
bool isLaidOut(const MessageRow& row, const RowWidths& widths);
// Forgets the layout, keeping the text: the picture's size changed.
void forgetSize(MessageRow& row);
// A height guessed from the record alone, for rows not yet in view.
int estimate(MessageRow& row, const RowWidths& widths);
// How many text layouts have been built; for benchmarks and tests.
quint64 textLayoutsBuilt();

struct Geometry {
    QRectF content; // the bubble or the pill
    QPointF text;   // the text layout's origin
    QRectF attachment;
    QRectF failed;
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

} // namespace tamsorel::message_layout
