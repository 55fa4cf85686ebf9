#include "inbox/InboxDelegate.h"

#include "inbox/InboxFormat.h"
#include "platform/Timing.h"
#include "ui/FlagAvatar.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tamsorel {
namespace {

// Card geometry.
constexpr int kCardMarginH = 8;
constexpr int kCardMarginV = 2;
constexpr qreal kCardRadius = 14;
constexpr int kCardPaddingH = 12;
constexpr int kMarkSize = 22;
constexpr int kMarkGap = 10;
constexpr int kTextGap = 12;
constexpr int kLineGap = 8;
// Lines of text, from the card's top.
constexpr int kNameTop = 10;
constexpr int kNameHeight = 20;
constexpr int kSnippetTop = 32;
constexpr int kSnippetHeight = 18;
constexpr int kSiteTop = 55;
constexpr int kPillHeight = 18;
constexpr int kCountryGap = 6;

QFont fontOf(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Draws `text` cut with an ellipsis to `width`; returns the width used.
int drawElided(QPainter& painter, const QRect& box, const QString& text, int flags) {
    const QFontMetrics metrics(painter.font());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, flags | Qt::TextSingleLine, shown);
    return metrics.horizontalAdvance(shown);
}

} // namespace

bool InboxViewState::add(qint64 id) {
    if (members.contains(id))
        return false;
    members.insert(id);
    order.append(id);
    return true;
}

bool InboxViewState::remove(qint64 id) {
    if (!members.remove(id))
        return false;
    order.removeOne(id);
    return true;
}

void InboxViewState::clear() {
    members.clear();
    order.clear();
}

QList<qint64> InboxViewState::retainOnly(const QSet<qint64>& present) {
    QList<qint64> dropped;
    for (const qint64 id : std::as_const(order)) {
        if (!present.contains(id))
            dropped.append(id);
    }
    for (const qint64 id : std::as_const(dropped))
        remove(id);
    return dropped;
}

qreal InboxViewState::fadeLevel(const Fade& fade) const {
    const qint64 length = std::max<qint64>(1, Timing::scaled(kFade).count());
    const qreal progress =
        std::clamp(static_cast<qreal>(fade.clock.elapsed()) / static_cast<qreal>(length), 0.0, 1.0);
    const qreal to = fade.towardsOn ? 1.0 : 0.0;
    return fade.from + (to - fade.from) * progress;
}

void InboxViewState::startFade(qint64 id, bool wasHighlighted) {
    Fade fade;
    const auto running = fades.constFind(id);
    fade.from = running != fades.constEnd() ? fadeLevel(*running) : (wasHighlighted ? 1.0 : 0.0);
    fade.towardsOn = highlighted(id);
    fade.clock.start();
    fades.insert(id, fade);
}

qreal InboxViewState::highlightLevel(std::optional<qint64> id) const {
    if (!id)
        return 0;
    const auto running = fades.constFind(*id);
    if (running != fades.constEnd())
        return fadeLevel(*running);
    return highlighted(id) ? 1.0 : 0.0;
}

bool InboxViewState::pruneFades() {
    const qint64 length = Timing::scaled(kFade).count();
    for (auto it = fades.begin(); it != fades.end();) {
        if (it->clock.elapsed() >= length)
            it = fades.erase(it);
        else
            ++it;
    }
    return !fades.isEmpty();
}

InboxDelegate::InboxDelegate(const InboxViewState& state, QObject* parent)
    : QStyledItemDelegate(parent)
    , state(state) {}

QSize InboxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = static_cast<InboxModel::Kind>(index.data(InboxModel::KindRole).toInt());
    return {option.rect.width(), kind == InboxModel::Kind::Header ? kHeaderHeight : kRowHeight};
}

void InboxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const auto* model = qobject_cast<const InboxModel*>(index.model());
    if (!model)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const InboxModel::Row& row = model->rowAt(index.row());
    if (row.kind == InboxModel::Kind::Header)
        paintHeader(*painter, option.rect, row);
    else
        paintConversation(*painter, option, *model, index.row());
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's current row.
        QPen pen(theme::withAlpha(theme::accent, 0.55), 1.5);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const QRectF card = QRectF(option.rect)
                                .adjusted(kCardMarginH + 0.75, kCardMarginV + 0.75, -kCardMarginH - 0.75,
                                          -kCardMarginV - 0.75);
        painter->drawRoundedRect(card, kCardRadius, kCardRadius);
    }
    painter->restore();
}

void InboxDelegate::paintHeader(QPainter& painter, const QRect& rect, const InboxModel::Row& row) const {
    const QString text = InboxModel::sectionText(row.section, row.count);
    if (!state.selecting()) {
        painter.setFont(fontOf(12, QFont::Bold));
        painter.setPen(theme::textSecondary);
        painter.drawText(rect.adjusted(20, 0, -20, -6), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                         text);
        return;
    }
    // A tappable row: select or deselect the whole section.
    int selected = 0;
    for (const qint64 id : row.ids)
        selected += state.isSelected(id) ? 1 : 0;
    const bool all = !row.ids.isEmpty() && selected == row.ids.size();
    QString icon = QStringLiteral("radio_button_unchecked");
    QColor iconColor = theme::idleIcon;
    if (all) {
        icon = QStringLiteral("check_circle");
        iconColor = theme::accent;
    } else if (selected > 0) {
        icon = QStringLiteral("indeterminate_check_box");
        iconColor = theme::accent;
    }
    const QRect iconBox(rect.left() + 18, rect.center().y() - 11, 22, 22);
    icons::paint(painter, iconBox, icon, iconColor, 22);

    const QString action = all ? QStringLiteral("Deselect all") : QStringLiteral("Select all");
    painter.setFont(fontOf(13, QFont::DemiBold));
    const int actionWidth = QFontMetrics(painter.font()).horizontalAdvance(action);
    const QRect actionBox(rect.right() - 20 - actionWidth, rect.top(), actionWidth, rect.height());
    painter.setPen(theme::accentText);
    painter.drawText(actionBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, action);

    painter.setFont(fontOf(12, QFont::Bold));
    painter.setPen(theme::textSecondary);
    const QRect textBox(iconBox.right() + 10, rect.top(), actionBox.left() - iconBox.right() - 20,
                        rect.height());
    drawElided(painter, textBox, text, Qt::AlignLeft | Qt::AlignVCenter);
}

void InboxDelegate::paintConversation(QPainter& painter, const QStyleOptionViewItem& option,
                                      const InboxModel& model, int rowIndex) const {
    const InboxModel::Row& row = model.rowAt(rowIndex);
    const InboxModel::Display& shown = model.display(rowIndex);
    const QRect card = option.rect.adjusted(kCardMarginH, kCardMarginV, -kCardMarginH, -kCardMarginV);

    const qreal level = state.highlightLevel(row.entry->id);
    if (level > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withAlpha(theme::rowHighlight, level));
        painter.drawRoundedRect(QRectF(card), kCardRadius, kCardRadius);
    }

    int left = card.left() + kCardPaddingH;
    if (state.selecting()) {
        const bool selected = row.entry->id && state.isSelected(*row.entry->id);
        const QRect markBox(left, card.center().y() - kMarkSize / 2, kMarkSize, kMarkSize);
        icons::paint(painter, markBox,
                     selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                     selected ? theme::accent : theme::idleIcon, kMarkSize);
        left += kMarkSize + kMarkGap;
    }

    const qreal radius = kAvatarRadius;
    const QPointF avatarAt(left, card.center().y() - radius);
    FlagAvatar::paint(painter, avatarAt, shown.name, shown.flagUrl, shown.color, radius);
    if (shown.awaitingAgent) {
        // The orange dot of a visitor waiting for an agent: 12 × 12 with a 2 px white ring, on
        // the avatar's upper right edge, clear of the initial and of the flag below it.
        const QRectF dot(avatarAt.x() + 2 * radius - 11, avatarAt.y() - 1, 12, 12);
        painter.setPen(QPen(theme::pageBackground, 2));
        painter.setBrush(theme::accent);
        painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }

    const int textLeft = qRound(avatarAt.x() + 2 * radius) + kTextGap;
    const int textRight = card.right() - kCardPaddingH;

    // First line: name and time.
    const QString whenText =
        shown.time ? inbox::whenLabel(*shown.time, QDateTime::currentDateTime()) : QString();
    painter.setFont(fontOf(12, shown.hasUnread ? QFont::Bold : QFont::Normal));
    const int whenWidth = whenText.isEmpty() ? 0 : QFontMetrics(painter.font()).horizontalAdvance(whenText);
    const QRect nameLine(textLeft, card.top() + kNameTop, textRight - textLeft, kNameHeight);
    painter.setPen(shown.hasUnread ? theme::accentText : theme::textSecondary);
    painter.drawText(nameLine, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, whenText);
    painter.setFont(fontOf(15, shown.hasUnread ? QFont::Bold : QFont::DemiBold));
    painter.setPen(theme::textPrimary);
    drawElided(painter, nameLine.adjusted(0, 0, -(whenWidth + (whenWidth ? kLineGap : 0)), 0), shown.name,
               Qt::AlignLeft | Qt::AlignVCenter);

    // Second line: status text and unread badge.
    const QRect snippetLine(textLeft, card.top() + kSnippetTop, textRight - textLeft, kSnippetHeight);
    int badgeWidth = 0;
    if (shown.hasUnread) {
        const QString badge = inbox::badgeText(shown.unread);
        painter.setFont(fontOf(11, QFont::Bold));
        badgeWidth = std::max(kPillHeight, QFontMetrics(painter.font()).horizontalAdvance(badge) + 12);
        const QRectF pill(textRight - badgeWidth, snippetLine.center().y() - kPillHeight / 2.0 + 0.5,
                          badgeWidth, kPillHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::accent);
        painter.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
        painter.setPen(theme::onFill);
        painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, badge);
    }
    const bool strong = shown.hasUnread || shown.awaitingAgent;
    painter.setFont(fontOf(13, strong ? QFont::DemiBold : QFont::Normal));
    painter.setPen(strong ? theme::textPrimary : theme::textSecondary);
    drawElided(painter, snippetLine.adjusted(0, 0, -(badgeWidth ? badgeWidth + kLineGap : 0), 0),
               shown.snippet, Qt::AlignLeft | Qt::AlignVCenter);

    // Third line: site pill and country.
    int x = textLeft;
    const int top = card.top() + kSiteTop;
    if (!shown.site.isEmpty()) {
        painter.setFont(fontOf(11, QFont::DemiBold));
        const QFontMetrics metrics(painter.font());
        const int maxText = std::max(0, (textRight - textLeft) * 2 / 3 - 16);
        const QString site = metrics.elidedText(shown.site, Qt::ElideRight, maxText);
        const int width = metrics.horizontalAdvance(site) + 16;
        const QRectF pill(x, top, width, kPillHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withAlpha(theme::accent, 0.12));
        painter.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
        painter.setPen(theme::accentText);
        painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, site);
        x += width + kCountryGap;
    }
    if (!shown.country.isEmpty() && x < textRight) {
        painter.setFont(fontOf(12, QFont::Normal));
        painter.setPen(theme::textSecondary);
        drawElided(painter, QRect(x, top, textRight - x, kPillHeight), shown.country,
                   Qt::AlignLeft | Qt::AlignVCenter);
    }
}

} // namespace tamsorel
