/*
 * Measures message rows and answers where their parts are. prepareText() turns a text into the
 * form shown and cuts it into pieces, layOutPiece() builds one text layout at a time, and layOut()
 * adds the attachment and the failed line and caches the height in the row. geometryOf() walks the
 * same parts in the same order to place them, so the two must change together. Text positions
 * count in shownText, not in the message's own text. For rows not laid out yet, estimate() gives a
 * cheap guess.
 */
#include "chat/messages/MessageLayout.h"

#include "chat/messages/ChatAttachmentView.h"
#include "chat/messages/MsgSideAvatar.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QJsonValue>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tamsorel::message_layout {
namespace {

quint64 builtLayouts = 0;
// Put into a long stretch of text with no place to break a line.
constexpr QChar kBreak{0x200B};
constexpr QChar kJoiner{0x200D};
// Rough width of an average character of the body font, for guesses only.
constexpr qreal kAverageCharWidth = 7.4;
constexpr int kPillPixelSize = 12;

qreal lineHeightOf(const QFont& font) {
    // Needs a font sized in pixels, since pixelSize() answers -1 for one sized in points. Rounding
    // up keeps lines on whole pixels.
    return std::ceil(font.pixelSize() * kLineHeight);
}

QList<MessageRow::Link> linksIn(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"((?:https?://|www\.)[^\s<>"]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<MessageRow::Link> links;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        QString url = match.captured();
        // Sentence marks after a link belong to the sentence.
        while (!url.isEmpty()) {
            const QChar last = url.back();
            // A closing round bracket goes when it has no partner inside the address: x(y) keeps
            // its bracket and x(y)) loses the last one. The loop goes on after a cut, so "x).," is
            // trimmed to "x".
            if (QStringLiteral(".,;:!?'").contains(last) ||
                (last == u')' && url.count(u'(') < url.count(u')')) || last == u']') {
                url.chop(1);
                continue;
            }
            break;
        }
        if (url.size() <= 8)
            continue;
        // Start and length count in the shown text, breaks included, so the length is taken before
        // the breaks are removed.
        const int start = static_cast<int>(match.capturedStart());
        const int length = static_cast<int>(url.size());
        // The breaks put into long stretches are not part of the address.
        url.remove(kBreak);
        links.append({start, length,
                      url.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                          ? QStringLiteral("https://") + url
                          : url});
    }
    return links;
}

// Whether a line may be broken before `c`: not inside a character made of several (a surrogate
// pair, a mark on its letter, an emoji sequence).
bool canBreakBefore(QChar previous, QChar c) {
    if (c.isLowSurrogate() || c.isMark() || c == kJoiner || previous == kJoiner)
        return false;
    return c.unicode() < 0xFE00 || c.unicode() > 0xFE0F;
}

bool isBreakChance(QChar c) {
    return c == u' ' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
           c == kBreak;
}

// The text as it is laid out, and where its pieces end. A stretch with nowhere to break a line
// longer than `kUnbrokenRun` gets a zero-width space every `kRunSegment` characters: the line
// breaker looks ahead to the next place to break, and without one every line would look to the
// end of the stretch. Short segments keep such lines full; ordinary words are left alone.
void prepareText(MessageRow& row, const QString& text) {
    QString shown;
    shown.reserve(text.size() + text.size() / kRunSegment + 8);
    qsizetype runStart = -1;
    const auto endRun = [&](qsizetype end) {
        if (runStart < 0)
            return;
        // Were kUnbrokenRun 40 and kRunSegment 10, a run of 40 would be copied as it is, and one
        // of 45 would get breaks before its characters 11, 21, 31 and 41.
        if (end - runStart <= kUnbrokenRun) {
            shown += QStringView(text).mid(runStart, end - runStart);
        } else {
            int segment = 0;
            for (qsizetype i = runStart; i < end; ++i) {
                const QChar c = text.at(i);
                const char32_t point = c.isHighSurrogate() && i + 1 < end
                                           ? QChar::surrogateToUcs4(c, text.at(i + 1))
                                           : char32_t(c.unicode());
                // Skin tones and tag characters belong to the emoji before them.
                const bool modifier =
                    (point >= 0x1F3FB && point <= 0x1F3FF) || (point >= 0xE0020 && point <= 0xE007F);
                // A segment grows past its length until a break is allowed. The count is tested
                // first, so the character before the run's start is not read.
                if (segment >= kRunSegment && !modifier && canBreakBefore(text.at(i - 1), c)) {
                    shown += kBreak;
                    segment = 0;
                }
                shown += c;
                ++segment;
            }
        }
        runStart = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            endRun(i);
            // QTextLayout breaks lines at a line separator and not at a newline. The added space
            // keeps the pair two characters long, as it was.
            shown += QStringLiteral(" \u2028");
            ++i;
        } else if (c == u'\n' || c == u'\r') {
            endRun(i);
            shown += QChar::LineSeparator;
        } else if (isBreakChance(c)) {
            endRun(i);
            shown += c;
        } else if (runStart < 0) {
            runStart = i;
        }
    }
    endRun(text.size());
    // Pieces end just after a place to break a line, so that a piece's last line is whole.
    QList<int> ends;
    int start = 0;
    const int size = static_cast<int>(shown.size());
    while (start < size) {
        int end = std::min(size, start + kTextPiece);
        if (end < size) {
            // Looks back for a break, but not past the middle of the piece. Were kTextPiece 1000
            // and the last space at index 989, the first piece would end at 990 and keep the
            // space. With no break found it ends at 1000, or one earlier to keep a surrogate pair
            // whole.
            int cut = end;
            while (cut > start + kTextPiece / 2 && !isBreakChance(shown.at(cut - 1)))
                --cut;
            if (cut > start + kTextPiece / 2)
                end = cut;
            else if (shown.at(end).isLowSurrogate())
                --end;
        }
        ends.append(end);
        start = end;
    }
    // Even an empty text gets one end, which marks the row as prepared, so layOutText() does not
    // prepare it again.
    if (ends.isEmpty())
        ends.append(0);
    row.shownText = std::move(shown);
    row.pieceEnds = std::move(ends);
    row.links = linksIn(row.shownText);
}

// Lays out the next piece of the row's text; returns whether there was one.
bool layOutPiece(MessageRow& row, const QFont& font, Qt::Alignment alignment) {
    const int index = static_cast<int>(row.pieces.size());
    if (index >= row.pieceEnds.size())
        return false;
    const int start = index == 0 ? 0 : row.pieceEnds.at(index - 1);
    const int end = row.pieceEnds.at(index);
    MessageRow::Piece piece;
    piece.start = start;
    piece.top = row.textSize.height();
    piece.layout = std::make_unique<QTextLayout>(row.shownText.mid(start, end - start), font);
    ++builtLayouts;
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    piece.layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const MessageRow::Link& link : std::as_const(row.links)) {
        // A link may cross from one piece into the next, so each underlines its own part: with a
        // border at 1000, a link from 980 to 1020 gives 980 to 1000 in the first piece and 0 to 20
        // in the second.
        const int from = std::max(link.start, start);
        const int to = std::min(link.start + link.length, end);
        if (from >= to)
            continue;
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        formats.append({from - start, to - from, underline});
    }
    piece.layout->setFormats(formats);
    const qreal lineHeight = lineHeightOf(font);
    qreal y = 0;
    qreal widest = 0;
    piece.layout->beginLayout();
    for (QTextLine line = piece.layout->createLine(); line.isValid(); line = piece.layout->createLine()) {
        line.setLineWidth(row.textWidth);
        // Lines are spaced by the fixed line height whatever their own height, and centred in
        // their slot. textPositionAt() relies on this even spacing to find a line by division.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
        widest = std::max(widest, line.naturalTextWidth());
        // Falls short of the piece's text when the height limit stops the loop, so laidOutLength()
        // ends with the last line shown.
        piece.length = line.textStart() + line.textLength();
        // A list row cannot be taller than the item view allows; the text stops there.
        if (piece.top + y + lineHeight > kMaxTextHeight && piece.length < end - start) {
            row.cutShort = true;
            break;
        }
    }
    piece.layout->endLayout();
    piece.height = y;
    row.textSize = QSizeF(std::max(row.textSize.width(), std::min(row.textWidth, std::ceil(widest))),
                          row.textSize.height() + y);
    row.pieces.push_back(std::move(piece));
    return true;
}

// Lays `text` out in lines of `width` at the line height, the first piece only (the rest as the
// agent asks for it, a piece per pass); returns the size used.
QSizeF layOutText(MessageRow& row, const QString& text, const QFont& font, qreal width,
                  Qt::Alignment alignment) {
    // Later passes reuse the prepared text and do not read the argument, so both fields must be
    // cleared when the row's text changes.
    if (row.shownText.isEmpty() && row.pieceEnds.isEmpty())
        prepareText(row, text);
    row.textWidth = width;
    // A new width takes the row back to its first piece; layOutMore() adds the others again.
    row.pieces.clear();
    row.cutShort = false;
    row.textSize = {};
    layOutPiece(row, font, alignment);
    return row.textSize;
}

// The space under the text that "Show more" (or the note that the rest is not shown) takes.
qreal showMoreHeight(const MessageRow& row) {
    return row.offersMore() || row.cutShort ? kShowMoreGap + lineHeightOf(bodyFont()) : 0;
}

const QString& moreText(const MessageRow& row) {
    return row.cutShort ? kRestNotShown : kShowMore;
}

} // namespace

// The bubble takes its share of the window, but no more than the list leaves beside the margins
// and the avatar. A very narrow list could make these numbers negative, so kMinWidth is the floor
// for both. A list 500 wide gives a pill of 436 if that is above the floor.
RowWidths widthsFor(int windowWidth, int listWidth) {
    const int besideAvatar =
        listWidth - 2 * kSideMargin - static_cast<int>(MsgSideAvatar::kDiameter) - kAvatarGap;
    return {
        .bubble = std::max(kMinWidth,
                           std::min(static_cast<int>(std::floor(windowWidth * kBubbleShare)), besideAvatar)),
        .pill = std::max(kMinWidth, listWidth - 64),
    };
}

QFont bodyFont() {
    return theme::bodyFont();
}

QFont pillFont() {
    return theme::font(kPillPixelSize);
}

QFont failedFont() {
    return theme::font(11, QFont::DemiBold);
}

QString failedLine() {
    return QString::fromLatin1(kFailedText) + QStringLiteral(" · ") + QString::fromLatin1(kRetryText);
}

QFont dayFont() {
    return theme::font(11, QFont::DemiBold);
}

bool isLaidOut(const MessageRow& row, const RowWidths& widths) {
    return row.laidOutFor == widths;
}

// Keeps the text pieces: the next layOut() of a bubble measures the attachment again but does not
// rebuild the text while the width is the same.
void forgetSize(MessageRow& row) {
    row.laidOutFor.reset();
}

// Returns the cached height when the widths are those of the last pass, so a change in the row's
// content shows after laidOutFor is reset. The height includes the day band and the gap between
// rows.
int layOut(MessageRow& row, const RowWidths& widths) {
    if (row.laidOutFor == widths)
        return row.height;
    const MessageContent& content = row.content();
    if (content.sender == MessageContent::Sender::System) {
        const QSizeF text =
            layOutText(row, content.text, pillFont(), widths.pill - 2 * kPillPaddingH, Qt::AlignHCenter);
        row.textSize = text;
        row.contentSize = QSizeF(text.width() + 2 * kPillPaddingH,
                                 std::max(text.height(), lineHeightOf(pillFont())) + 2 * kPillPaddingV);
        row.height = (row.dayBreak ? kDaySeparator : 0) + kPillSpace +
                     static_cast<int>(std::ceil(row.contentSize.height())) + kPillSpace + kRowGap;
        row.laidOutFor = widths;
        return row.height;
    }
    const qreal inner = widths.bubble - 2 * kPaddingH;
    // The text depends only on the widths; a picture that settles keeps it.
    if (!content.text.isEmpty() && (row.pieces.empty() || row.textWidth != inner))
        row.textSize = layOutText(row, content.text, bodyFont(), inner, Qt::AlignLeft);
    qreal width = row.textSize.width();
    qreal height = row.textSize.height();
    if (row.offersMore() || row.cutShort) {
        width = std::max(width, std::ceil(QFontMetricsF(showMoreFont()).horizontalAdvance(moreText(row))));
        height += showMoreHeight(row);
    }
    row.attachmentSize = {};
    if (content.attachment) {
        // Asking what the attachment shows also starts the loader's work, so a picture is asked
        // for when its row is laid out and not when it is merely estimated.
        const auto shown = ChatAttachmentView::shownOf(row, *content.attachment);
        row.attachmentSize = ChatAttachmentView::sizeOf(shown, *content.attachment, inner);
        width = std::max(width, row.attachmentSize.width());
        height += (content.text.isEmpty() ? 0 : kAttachmentGap) + row.attachmentSize.height();
    }
    if (content.failed) {
        const QFontMetricsF metrics(failedFont());
        width = std::max(width, std::ceil(metrics.horizontalAdvance(failedLine())));
        height += kFailedGap + std::ceil(metrics.height());
    }
    row.contentSize = QSizeF(width + 2 * kPaddingH, height + 2 * kPaddingV);
    // A bubble lower than the avatar still gets the avatar's height; geometryOf() uses the same
    // maximum.
    row.height = (row.dayBreak ? kDaySeparator : 0) +
                 static_cast<int>(std::ceil(std::max(row.contentSize.height(), MsgSideAvatar::kDiameter))) +
                 kRowGap;
    row.laidOutFor = widths;
    return row.height;
}

// Adds one more piece to a bubble that has been laid out. The text width must be unchanged, or
// layOut() starts again from the first piece. System rows are turned down because layOut() goes
// back to their first piece whenever it measures them.
bool layOutMore(MessageRow& row, const RowWidths& widths) {
    if (!row.piecesPending() || row.pieces.empty() || row.content().sender == MessageContent::Sender::System)
        return false;
    layOutPiece(row, bodyFont(), Qt::AlignLeft);
    row.laidOutFor.reset();
    layOut(row, widths);
    return true;
}

// Raises the number of pieces wanted to the full count but builds none: they come one by one
// through layOutMore(), so a very long message is not laid out in a single step.
void showMore(MessageRow& row) {
    row.piecesWanted = static_cast<int>(row.pieceEnds.size());
    row.laidOutFor.reset();
}

QFont showMoreFont() {
    return theme::font(theme::bodyFont().pixelSize(), QFont::DemiBold);
}

// Prefers the real height, then an earlier guess for the same widths. A new guess reads the raw
// record and neither builds a text layout nor asks for a picture.
int estimate(MessageRow& row, const RowWidths& widths) {
    if (row.laidOutFor == widths)
        return row.height;
    if (row.estimatedFor == widths)
        return row.estimate;
    const QJsonObject& record = row.record;
    // Only the first piece of a long text is laid out until the agent asks for more.
    const QString body = record.value(QLatin1String("body")).toString().left(kTextPiece);
    const bool system = record.value(QLatin1String("sender_type")).toString() == QLatin1String("system");
    const qreal width = system ? widths.pill - 2 * kPillPaddingH : widths.bubble - 2 * kPaddingH;
    // At a width of 375 a line holds 50 average characters, so 120 characters with one newline
    // count as 3 + 1 = 4 lines.
    const qreal perLine = std::max<qreal>(1, std::floor(width / kAverageCharWidth));
    const int breaks = static_cast<int>(body.count(u'\n'));
    const int lines =
        body.isEmpty() ? 0 : static_cast<int>(std::ceil(static_cast<qreal>(body.size()) / perLine)) + breaks;
    if (system) {
        row.estimate = kPillSpace +
                       static_cast<int>(std::max(1, lines) * lineHeightOf(pillFont()) + 2 * kPillPaddingV) +
                       kPillSpace + kRowGap;
    } else {
        qreal height = lines * lineHeightOf(bodyFont());
        // A body that starts like an address and has no space or newline is taken for a picture
        // link, so the picture's height replaces its text. With an attachment record the text is
        // counted above it, and a file is guessed as high as a picture.
        const bool picture = record.value(QLatin1String("attachment")).isObject() ||
                             (body.startsWith(QLatin1String("http")) && breaks == 0 && !body.contains(u' '));
        if (picture)
            height =
                (lines > 0 && record.value(QLatin1String("attachment")).isObject() ? height + kAttachmentGap
                                                                                   : 0) +
                ChatAttachmentView::kPicture.height();
        row.estimate = static_cast<int>(std::max(height + 2 * kPaddingV, MsgSideAvatar::kDiameter)) + kRowGap;
    }
    // The band is part of the cached number, so a change of dayBreak needs estimatedFor and
    // laidOutFor reset.
    if (row.dayBreak)
        row.estimate += kDaySeparator;
    row.estimatedFor = widths;
    return row.estimate;
}

quint64 textLayoutsBuilt() {
    return builtLayouts;
}

// Places the sizes found by the last layOut() inside the given rectangle, so the row must have
// been laid out first.
Geometry geometryOf(const MessageRow& row, const QRect& fullRect) {
    Geometry geometry;
    QRect rowRect = fullRect;
    if (row.dayBreak) {
        geometry.day = QRectF(fullRect.left(), fullRect.top(), fullRect.width(), kDaySeparator);
        rowRect.setTop(fullRect.top() + kDaySeparator);
    }
    const MessageContent& content = row.content();
    const QSizeF size = row.contentSize;
    if (content.sender == MessageContent::Sender::System) {
        geometry.content = QRectF(rowRect.left() + (rowRect.width() - size.width()) / 2,
                                  rowRect.top() + kPillSpace, size.width(), size.height());
        // Lines are centred in the full text width; the layout is placed so they centre in the pill.
        const qreal layoutWidth = !row.pieces.empty() && row.pieces.front().layout->lineCount() > 0
                                      ? row.pieces.front().layout->lineAt(0).width()
                                      : size.width();
        // For text laid out 300 wide in a pill whose centre is at 200, the layout starts at 50,
        // and a line centred in it lands on 200.
        geometry.text =
            QPointF(geometry.content.center().x() - layoutWidth / 2, geometry.content.top() + kPillPaddingV);
        return geometry;
    }
    const bool agent = content.sender == MessageContent::Sender::Agent;
    // Avatar and bubble share a bottom edge: were the avatar 40 high, a bubble of 30 would start
    // 10 below the top.
    const qreal block = std::max(size.height(), MsgSideAvatar::kDiameter);
    const qreal bottom = rowRect.top() + block;
    // QRect::right() is the last pixel inside, 399 for a row 400 wide from 0, so one is added to
    // get the edge.
    const qreal avatarLeft =
        agent ? rowRect.right() + 1 - kSideMargin - MsgSideAvatar::kDiameter : rowRect.left() + kSideMargin;
    geometry.avatar = QPointF(avatarLeft, bottom - MsgSideAvatar::kDiameter);
    const qreal bubbleLeft =
        agent ? avatarLeft - kAvatarGap - size.width() : avatarLeft + MsgSideAvatar::kDiameter + kAvatarGap;
    geometry.content = QRectF(bubbleLeft, bottom - size.height(), size.width(), size.height());
    geometry.text = geometry.content.topLeft() + QPointF(kPaddingH, kPaddingV);
    qreal y = geometry.text.y() + row.textSize.height();
    if (row.offersMore() || row.cutShort) {
        const qreal lineHeight = lineHeightOf(bodyFont());
        const QRectF line(geometry.text.x(), y + kShowMoreGap,
                          std::ceil(QFontMetricsF(showMoreFont()).horizontalAdvance(moreText(row))),
                          lineHeight);
        (row.cutShort ? geometry.restNotShown : geometry.showMore) = line;
        y += showMoreHeight(row);
    }
    if (content.attachment) {
        if (!content.text.isEmpty())
            y += kAttachmentGap;
        geometry.attachment = QRectF(QPointF(geometry.text.x(), y), row.attachmentSize);
        y += row.attachmentSize.height();
    }
    if (content.failed) {
        const QFontMetricsF metrics(failedFont());
        geometry.failed = QRectF(geometry.text.x(), y + kFailedGap, size.width() - 2 * kPaddingH,
                                 std::ceil(metrics.height()));
    }
    return geometry;
}

// Pieces are stored from top to bottom, so a binary search finds the first that starts below y,
// and the answer is the one before it. With tops 0, 500 and 1000, a y of 700 gives the second; a y
// above the text gives the first.
const MessageRow::Piece* pieceAtY(const MessageRow& row, qreal y) {
    if (row.pieces.empty())
        return nullptr;
    auto after =
        std::upper_bound(row.pieces.begin(), row.pieces.end(), y,
                         [](qreal value, const MessageRow::Piece& piece) { return value < piece.top; });
    return after == row.pieces.begin() ? &row.pieces.front() : &*(after - 1);
}

const MessageRow::Piece* pieceAtPosition(const MessageRow& row, int position) {
    if (row.pieces.empty())
        return nullptr;
    auto after =
        std::upper_bound(row.pieces.begin(), row.pieces.end(), position,
                         [](int value, const MessageRow::Piece& piece) { return value < piece.start; });
    return after == row.pieces.begin() ? &row.pieces.front() : &*(after - 1);
}

int laidOutLength(const MessageRow& row) {
    return row.pieces.empty() ? 0 : row.pieces.back().start + row.pieces.back().length;
}

// Answers a gap between characters, counted in shownText. With clamp, a point above the text gives
// 0 and one below it the end of what is laid out; without it, a point more than 2 pixels outside
// gives nothing.
std::optional<int> textPositionAt(const MessageRow& row, const Geometry& geometry, QPointF point,
                                  bool clamp) {
    if (row.pieces.empty() || row.pieces.front().layout->lineCount() == 0)
        return std::nullopt;
    const QPointF local = point - geometry.text;
    const QRectF bounds(QPointF(0, 0), row.textSize);
    if (!clamp && !bounds.adjusted(-2, -2, 2, 2).contains(local))
        return std::nullopt;
    if (local.y() < 0)
        return 0;
    if (local.y() >= row.textSize.height())
        return laidOutLength(row);
    const MessageRow::Piece& piece = *pieceAtY(row, local.y());
    const int lines = piece.layout->lineCount();
    if (lines == 0)
        return piece.start;
    // In a piece 60 high with 3 lines, a y of 45 gives 45 / 20 = 2.25, the third line.
    const qreal lineHeight = piece.height / lines;
    const int lineNumber = std::clamp(static_cast<int>((local.y() - piece.top) / lineHeight), 0, lines - 1);
    const QTextLine line = piece.layout->lineAt(lineNumber);
    return piece.start + line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
}

std::optional<QString> linkAt(const MessageRow& row, const Geometry& geometry, QPointF point) {
    if (row.links.isEmpty())
        return std::nullopt;
    const auto position = textPositionAt(row, geometry, point, false);
    if (!position)
        return std::nullopt;
    // xToCursor answers the nearest gap; check the character actually under the point.
    const QPointF local = point - geometry.text;
    for (const MessageRow::Link& link : row.links) {
        if (*position < link.start - 1 || *position > link.start + link.length + 1)
            continue;
        // The right half of a link's last character answers the gap after it, so the position is
        // pulled back inside before its line is looked up: for a link from 10 with length 10, 20
        // becomes 19.
        const int inside = std::clamp(*position, link.start, link.start + link.length - 1);
        const MessageRow::Piece& piece = *pieceAtPosition(row, inside);
        const QTextLine line = piece.layout->lineForTextPosition(inside - piece.start);
        const qreal lineTop = piece.top + (line.isValid() ? line.y() : 0);
        if (!line.isValid() || local.y() < lineTop - 2 || local.y() > lineTop + line.height() + 2)
            continue;
        const int lineStart = piece.start + line.textStart();
        const int lineEnd = lineStart + line.textLength();
        // A link that wraps covers just a part of this line, so its ends are cut to the line
        // before x is compared.
        const qreal from = line.cursorToX(std::max(link.start, lineStart) - piece.start);
        const qreal to = line.cursorToX(std::min(link.start + link.length, lineEnd) - piece.start);
        if (local.x() >= from && local.x() <= to)
            return link.url;
    }
    return std::nullopt;
}

// Undoes the separators and breaks that prepareText() put in. The two positions may come in either
// order.
QString textBetween(const MessageRow& row, int from, int to) {
    QString text = row.shownText.mid(std::min(from, to), std::abs(to - from));
    text.replace(QChar::LineSeparator, u'\n');
    text.remove(kBreak);
    return text;
}

void drawText(QPainter& painter, const MessageRow& row, QPointF origin, const QRectF& area,
              int selectionStart, int selectionEnd, const QTextCharFormat& selectionFormat) {
    for (const MessageRow::Piece& piece : row.pieces) {
        const QPointF at = origin + QPointF(0, piece.top);
        // Only the pieces and lines that show are drawn: a long text is tall.
        if (at.y() > area.bottom() || at.y() + piece.height < area.top())
            continue;
        QList<QTextLayout::FormatRange> selected;
        const int pieceEnd = piece.start + static_cast<int>(piece.layout->text().size());
        const int from = std::max(selectionStart, piece.start);
        const int to = std::min(selectionEnd, pieceEnd);
        // The selection counts in the whole text and the layout in its own piece, so the range is
        // cut and shifted: 950 to 1050 marks 0 to 50 in a piece that starts at 1000. An empty
        // range marks nothing.
        if (from < to)
            selected.append({from - piece.start, to - from, selectionFormat});
        piece.layout->draw(&painter, at, selected, area);
    }
}

} // namespace tamsorel::message_layout
