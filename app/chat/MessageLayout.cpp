#include "chat/MessageLayout.h"

#include "chat/ChatAttachmentView.h"
#include "chat/MsgSideAvatar.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QJsonValue>
#include <QRegularExpression>
#include <cmath>

namespace tamsorel::message_layout {
namespace {

quint64 builtLayouts = 0;
// Rough width of an average character of the body font, for guesses only.
constexpr qreal kAverageCharWidth = 7.4;
constexpr int kPillPixelSize = 12;

qreal lineHeightOf(const QFont& font) {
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
            if (QStringLiteral(".,;:!?'").contains(last) ||
                (last == u')' && url.count(u'(') < url.count(u')')) || last == u']') {
                url.chop(1);
                continue;
            }
            break;
        }
        if (url.size() <= 8)
            continue;
        const int start = static_cast<int>(match.capturedStart());
        links.append({start, static_cast<int>(url.size()),
                      url.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                          ? QStringLiteral("https://") + url
                          : url});
    }
    return links;
}

// Lays `text` out in lines of `width` at the line height; returns the size used.
QSizeF layOutText(MessageRow& row, const QString& text, const QFont& font, qreal width,
                  Qt::Alignment alignment) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" \u2028"));
    shown.replace(u'\n', QChar::LineSeparator);
    shown.replace(u'\r', QChar::LineSeparator);
    row.shownText = shown;
    row.textWidth = width;
    row.links = linksIn(shown);
    row.text = std::make_unique<QTextLayout>(shown, font);
    ++builtLayouts;
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    row.text->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const MessageRow::Link& link : std::as_const(row.links)) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        formats.append({link.start, link.length, underline});
    }
    row.text->setFormats(formats);
    const qreal lineHeight = lineHeightOf(font);
    qreal y = 0;
    qreal widest = 0;
    row.text->beginLayout();
    for (QTextLine line = row.text->createLine(); line.isValid(); line = row.text->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
        widest = std::max(widest, line.naturalTextWidth());
    }
    row.text->endLayout();
    return {std::min(width, std::ceil(widest)), y};
}

} // namespace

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

bool isLaidOut(const MessageRow& row, const RowWidths& widths) {
    return row.laidOutFor == widths;
}

void forgetSize(MessageRow& row) {
    row.laidOutFor.reset();
}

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
        row.height =
            kPillSpace + static_cast<int>(std::ceil(row.contentSize.height())) + kPillSpace + kRowGap;
        row.laidOutFor = widths;
        return row.height;
    }
    const qreal inner = widths.bubble - 2 * kPaddingH;
    // The text depends only on the widths; a picture that settles keeps it.
    if (!content.text.isEmpty() && (!row.text || row.textWidth != inner))
        row.textSize = layOutText(row, content.text, bodyFont(), inner, Qt::AlignLeft);
    qreal width = row.textSize.width();
    qreal height = row.textSize.height();
    row.attachmentSize = {};
    if (content.attachment) {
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
    row.height =
        static_cast<int>(std::ceil(std::max(row.contentSize.height(), MsgSideAvatar::kDiameter))) + kRowGap;
    row.laidOutFor = widths;
    return row.height;
}

int estimate(MessageRow& row, const RowWidths& widths) {
    if (row.laidOutFor == widths)
        return row.height;
    if (row.estimatedFor == widths)
        return row.estimate;
    const QJsonObject& record = row.record;
    const QString body = record.value(QLatin1String("body")).toString();
    const bool system = record.value(QLatin1String("sender_type")).toString() == QLatin1String("system");
    const qreal width = system ? widths.pill - 2 * kPillPaddingH : widths.bubble - 2 * kPaddingH;
    const qreal perLine = std::max<qreal>(1, std::floor(width / kAverageCharWidth));
    const int breaks = static_cast<int>(body.count(u'\n'));
    const int lines = body.isEmpty() ? 0 : static_cast<int>(std::ceil(body.size() / perLine)) + breaks;
    if (system) {
        row.estimate = kPillSpace +
                       static_cast<int>(std::max(1, lines) * lineHeightOf(pillFont()) + 2 * kPillPaddingV) +
                       kPillSpace + kRowGap;
    } else {
        qreal height = lines * lineHeightOf(bodyFont());
        const bool picture = record.value(QLatin1String("attachment")).isObject() ||
                             (body.startsWith(QLatin1String("http")) && breaks == 0 && !body.contains(u' '));
        if (picture)
            height =
                (lines > 0 && record.value(QLatin1String("attachment")).isObject() ? height + kAttachmentGap
                                                                                   : 0) +
                ChatAttachmentView::kPicture.height();
        row.estimate = static_cast<int>(std::max(height + 2 * kPaddingV, MsgSideAvatar::kDiameter)) + kRowGap;
    }
    row.estimatedFor = widths;
    return row.estimate;
}

quint64 textLayoutsBuilt() {
    return builtLayouts;
}

Geometry geometryOf(const MessageRow& row, const QRect& rowRect) {
    Geometry geometry;
    const MessageContent& content = row.content();
    const QSizeF size = row.contentSize;
    if (content.sender == MessageContent::Sender::System) {
        geometry.content = QRectF(rowRect.left() + (rowRect.width() - size.width()) / 2,
                                  rowRect.top() + kPillSpace, size.width(), size.height());
        // Lines are centred in the full text width; the layout is placed so they centre in the pill.
        const qreal layoutWidth = row.text ? row.text->lineAt(0).width() : size.width();
        geometry.text =
            QPointF(geometry.content.center().x() - layoutWidth / 2, geometry.content.top() + kPillPaddingV);
        return geometry;
    }
    const bool agent = content.sender == MessageContent::Sender::Agent;
    const qreal block = std::max(size.height(), MsgSideAvatar::kDiameter);
    const qreal bottom = rowRect.top() + block;
    const qreal avatarLeft =
        agent ? rowRect.right() + 1 - kSideMargin - MsgSideAvatar::kDiameter : rowRect.left() + kSideMargin;
    geometry.avatar = QPointF(avatarLeft, bottom - MsgSideAvatar::kDiameter);
    const qreal bubbleLeft =
        agent ? avatarLeft - kAvatarGap - size.width() : avatarLeft + MsgSideAvatar::kDiameter + kAvatarGap;
    geometry.content = QRectF(bubbleLeft, bottom - size.height(), size.width(), size.height());
    geometry.text = geometry.content.topLeft() + QPointF(kPaddingH, kPaddingV);
    qreal y = geometry.text.y() + row.textSize.height();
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

std::optional<int> textPositionAt(const MessageRow& row, const Geometry& geometry, QPointF point,
                                  bool clamp) {
    if (!row.text || row.text->lineCount() == 0)
        return std::nullopt;
    const QPointF local = point - geometry.text;
    const QRectF bounds(QPointF(0, 0), row.textSize);
    if (!clamp && !bounds.adjusted(-2, -2, 2, 2).contains(local))
        return std::nullopt;
    if (local.y() < 0)
        return 0;
    if (local.y() >= row.textSize.height())
        return static_cast<int>(row.shownText.size());
    const qreal lineHeight = row.textSize.height() / row.text->lineCount();
    const int lineNumber = std::clamp(static_cast<int>(local.y() / lineHeight), 0, row.text->lineCount() - 1);
    const QTextLine line = row.text->lineAt(lineNumber);
    return line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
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
        const QTextLine line =
            row.text->lineForTextPosition(std::clamp(*position, link.start, link.start + link.length - 1));
        if (!line.isValid() || local.y() < line.y() - 2 || local.y() > line.y() + line.height() + 2)
            continue;
        const int lineEnd = line.textStart() + line.textLength();
        const qreal from = line.cursorToX(std::max(link.start, line.textStart()));
        const qreal to = line.cursorToX(std::min(link.start + link.length, lineEnd));
        if (local.x() >= from && local.x() <= to)
            return link.url;
    }
    return std::nullopt;
}

QString textBetween(const MessageRow& row, int from, int to) {
    QString text = row.shownText.mid(std::min(from, to), std::abs(to - from));
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

} // namespace tamsorel::message_layout
