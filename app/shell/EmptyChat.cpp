/*
 * Paints a centred disc with an icon, a title and a hint, all by hand and without child widgets.
 * The position is worked out again on each paint, so the block stays centred at any size.
 */
#include "shell/EmptyChat.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QPainter>

namespace tamsorel {
namespace {
constexpr int kDisc = 72;
constexpr int kIcon = 32;
constexpr int kGapAfterDisc = 16;
constexpr int kGapAfterTitle = 6;
} // namespace

EmptyChat::EmptyChat(QWidget* parent)
    : QWidget(parent) {
    // Painted text is invisible to screen readers, so the same words are given as name and
    // description.
    setAccessibleName(kTitle);
    setAccessibleDescription(kHint);
}

void EmptyChat::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme::surface);

    const QFont titleFont = theme::font(16, QFont::DemiBold);
    const QFont hintFont = theme::font(13);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int hintHeight = QFontMetrics(hintFont).height();
    const int blockHeight = kDisc + kGapAfterDisc + titleHeight + kGapAfterTitle + hintHeight;
    // With line heights of 20 and 16 the block is 72 + 16 + 20 + 6 + 16 = 130 high, and in a
    // height of 530 it starts at 200.
    int y = (height() - blockHeight) / 2;

    const QRectF disc((width() - kDisc) / 2.0, y, kDisc, kDisc);
    painter.setPen(QPen(theme::divider, 1));
    painter.setBrush(theme::raised);
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    icons::paint(painter, disc, QStringLiteral("forum"), theme::textSecondary, kIcon);
    y += kDisc + kGapAfterDisc;

    painter.setFont(titleFont);
    painter.setPen(theme::textPrimary);
    painter.drawText(QRect(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, kTitle);
    y += titleHeight + kGapAfterTitle;

    painter.setFont(hintFont);
    painter.setPen(theme::textSecondary);
    painter.drawText(QRect(0, y, width(), hintHeight), Qt::AlignHCenter | Qt::AlignVCenter, kHint);
}

} // namespace tamsorel
