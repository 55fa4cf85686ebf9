/*
 * Shows a scrolling grid of emoji under a bar of category buttons, with a search field below, and
 * reports the one the user picks. The panel decides which list the grid shows: the recents, one
 * group or the search results. Each goes through `setEmoji`, which starts the grid afresh at the
 * top. A click travels from the grid's `emojiChosen` to the panel's `choose`, which records it in
 * the recents and then emits the panel's own signal. The recents live in the preferences as a JSON
 * array and are read again each time they are shown.
 */
#include "chat/composer/EmojiPanel.h"

#include "chat/composer/EmojiTable.h"
#include "platform/Platform.h"
#include "ui/Icons.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QCache>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

namespace tamsorel {
namespace {

const QString kRecentsKey = QStringLiteral("emoji_recents_v1");

// Colour emoji fonts by platform; the first one present draws the grid.
QFont emojiFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Color Emoji"),
                      QStringLiteral("Segoe UI Emoji")});
    font.setPixelSize(EmojiGrid::kGlyphSize);
    return font;
}

// The position in the table below is also the button's id. `label` is read only for the recents;
// the other buttons take their names from `emoji::groups()`, where button `i` stands for group `i
// - 1`.
struct CategoryLook {
    const char* icon;
    const char* label;
};

// The Unicode groups in their order, after the recents.
const CategoryLook kCategories[] = {
    {"schedule", "Recents"},
    {"emoji_emotions", "Smileys & Emotion"},
    {"emoji_people", "People & Body"},
    {"emoji_nature", "Animals & Nature"},
    {"emoji_food_beverage", "Food & Drink"},
    {"emoji_transportation", "Travel & Places"},
    {"emoji_events", "Activities"},
    {"emoji_objects", "Objects"},
    {"emoji_symbols", "Symbols"},
    {"emoji_flags", "Flags"},
};

// The icon carries both colours, so checking a button recolours it with no further code. The
// colours are baked into the pixmaps, so a change of theme needs a new icon.
QIcon categoryIcon(const char* name) {
    QIcon result;
    const QString icon = QString::fromLatin1(name);
    result.addPixmap(icons::icon(icon, theme::idleIcon, 20).pixmap(20, 20), QIcon::Normal, QIcon::Off);
    result.addPixmap(icons::icon(icon, theme::accent, 20).pixmap(20, 20), QIcon::Normal, QIcon::On);
    return result;
}

// Colour emoji come from bitmap fonts that the text engine scales on every draw, which is what
// makes a scrolled grid slow; each emoji is drawn once per pixel ratio and reused from here.
// Cost is in kilobytes; a whole group at 2x stays well inside the limit.
const QPixmap& glyphPixmap(const QString& emoji, qreal ratio) {
    static QCache<QString, QPixmap> cache(qsizetype{32} * 1024);
    // The pen colours the emoji a font draws in one colour only; it follows the appearance.
    const QString key = emoji + QLatin1Char('@') + QString::number(ratio) + theme::hex(theme::textPrimary);
    if (const QPixmap* hit = cache.object(key))
        return *hit;
    // In device pixels, rounded up so that a fractional ratio does not cut off the edge. The
    // painter below still works in logical units, because the pixmap knows its ratio.
    const int side = qCeil(EmojiGrid::kRowHeight * ratio);
    auto* pixmap = new QPixmap(side, side);
    pixmap->setDevicePixelRatio(ratio);
    pixmap->fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the cache.
        QPainter painter(pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(emojiFont());
        painter.setPen(theme::textPrimary);
        painter.drawText(QRect(0, 0, EmojiGrid::kRowHeight, EmojiGrid::kRowHeight), Qt::AlignCenter, emoji);
    }
    const QPixmap* stored = pixmap;
    // The cache owns the pixmap from here on. At four bytes a pixel, a side of 80 costs 80 * 80 *
    // 4 / 1024 = 25; `qMax` keeps a tiny one from counting as free.
    cache.insert(key, pixmap, qMax(1, side * side * 4 / 1024));
    return *stored;
}

QStringList groupTexts(int group) {
    QStringList texts;
    for (const int index : emoji::groupEntries(group))
        texts.append(emoji::text(emoji::all()[static_cast<std::size_t>(index)]));
    return texts;
}

} // namespace

QStringList EmojiRecents::load() {
    const auto stored = Platform::preferences().text(kRecentsKey);
    QStringList recents;
    if (!stored)
        return recents;
    // Text that is not valid JSON, or not an array, yields an empty array here and so an empty
    // list.
    for (const QJsonValue value : QJsonDocument::fromJson(stored->toUtf8()).array()) {
        if (value.isString() && !value.toString().isEmpty() && recents.size() < kMax)
            recents.append(value.toString());
    }
    return recents;
}

void EmojiRecents::add(const QString& emoji) {
    QStringList recents = load();
    // Removing it first keeps the list free of duplicates and moves a repeated emoji to the front:
    // adding C to A, B, C gives C, A, B.
    recents.removeAll(emoji);
    recents.prepend(emoji);
    while (recents.size() > kMax)
        recents.removeLast();
    Platform::preferences().setText(
        kRecentsKey,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(recents)).toJson(QJsonDocument::Compact)));
}

EmojiGrid::EmojiGrid(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive only while a button is held, and hovering would
    // highlight nothing.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    // A click on the grid leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void EmojiGrid::setEmoji(const QStringList& emoji, const QString& emptyText) {
    items = emoji;
    placeholder = emptyText;
    // The old index refers to the previous list and could lie beyond the end of the new one.
    hovered = -1;
    verticalScrollBar()->setValue(0);
    updateScrollRange();
    viewport()->update();
}

// Kept fractional so that the columns together fill the whole width; `cellRect` rounds only the
// finished rectangle.
qreal EmojiGrid::cellWidth() const {
    return static_cast<qreal>(viewport()->width()) / kColumns;
}

QRect EmojiGrid::cellRect(int index) const {
    const int row = index / kColumns;
    const int column = index % kColumns;
    const qreal width = cellWidth();
    return QRectF(column * width, row * kRowHeight - verticalScrollBar()->value(), width, kRowHeight)
        .toRect();
}

// The inverse of `cellRect`, in viewport coordinates. Returns -1 when there is no emoji at that
// place, such as in the unfilled end of the last row, so callers must check before indexing
// `items`.
int EmojiGrid::indexAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0)
        return -1;
    const int row = (point.y() + verticalScrollBar()->value()) / kRowHeight;
    // The bound keeps a rounding error at the right edge from producing a column too many, which
    // would be the first cell of the next row.
    const int column = qMin(kColumns - 1, static_cast<int>(point.x() / cellWidth()));
    const int index = row * kColumns + column;
    return index < items.size() ? index : -1;
}

// Depends on both the number of items and the viewport's height, so it runs after a change of
// either. The division rounds up: 20 items in rows of 8 would give (20 + 7) / 8 = 3 rows. A list
// that fits gets the range 0 to 0.
void EmojiGrid::updateScrollRange() {
    const int rows = static_cast<int>((items.size() + kColumns - 1) / kColumns);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, rows * kRowHeight - viewport()->height()));
}

void EmojiGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void EmojiGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (items.isEmpty()) {
        painter.setPen(theme::textSecondary);
        painter.setFont(theme::font(14));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, placeholder);
        return;
    }
    const int scroll = verticalScrollBar()->value();
    // Only rows that touch the area to repaint are drawn, so a hover change costs little.
    // `lastRow` may lie past the end of the list; the check on `index` stops there.
    const int firstRow = qMax(0, (event->rect().top() + scroll) / kRowHeight);
    const int lastRow = (event->rect().bottom() + scroll) / kRowHeight;
    const qreal ratio = viewport()->devicePixelRatioF();
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int index = row * kColumns + column;
            if (index >= items.size())
                return;
            const QRect cell = cellRect(index);
            if (index == hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme::withAlpha(theme::accent, 0.12));
                painter.drawRoundedRect(QRectF(cell).adjusted(3, 3, -3, -3), 8, 8);
            }
            // The pixmap is a square of the row height, centred in the cell: in a cell 6 pixels
            // wider it starts 3 pixels in.
            const QPoint corner(cell.left() + (cell.width() - kRowHeight) / 2,
                                cell.top() + (cell.height() - kRowHeight) / 2);
            painter.drawPixmap(corner, glyphPixmap(items[index], ratio));
        }
    }
}

void EmojiGrid::mouseMoveEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().toPoint());
    // Moves within one cell repaint nothing; otherwise just the cell left and the cell entered are
    // redrawn.
    if (index != hovered) {
        if (hovered >= 0)
            viewport()->update(cellRect(hovered));
        hovered = index;
        if (hovered >= 0)
            viewport()->update(cellRect(hovered));
    }
}

void EmojiGrid::leaveEvent(QEvent* event) {
    if (hovered >= 0)
        viewport()->update(cellRect(hovered));
    hovered = -1;
    QAbstractScrollArea::leaveEvent(event);
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The pick happens on release, and a release where `indexAt` finds no emoji does nothing.
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        emit emojiChosen(items[index]);
}

bool EmojiGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        // The grid holds only the emoji's text, so the name is looked up in the table. An emoji
        // the table does not know, perhaps an old recent, gets no tip. The cell's rectangle makes
        // the tip disappear once the mouse leaves that cell.
        const int tableIndex = index >= 0 ? emoji::indexOf(items[index]) : -1;
        if (tableIndex >= 0)
            QToolTip::showText(help->globalPos(),
                               QString::fromUtf8(emoji::all()[static_cast<std::size_t>(tableIndex)].name),
                               viewport(), cellRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

EmojiPanel::EmojiPanel(QWidget* parent)
    : QWidget(parent)
    , categories(new QButtonGroup(this))
    , cells(new EmojiGrid(this))
    , search(new TextField(this)) {
    setFixedHeight(kHeight);
    setAccessibleName(QStringLiteral("Emoji"));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 0);
    bar->setSpacing(0);
    const int groupCount = static_cast<int>(emoji::groups().size());
    // Stops at the shorter of the two tables, so every button after the recents has a group behind
    // it.
    for (int i = 0; i < static_cast<int>(std::size(kCategories)) && i <= groupCount; ++i) {
        auto* button = new QToolButton(this);
        const QString label = i == kRecents
                                  ? QString::fromLatin1(kCategories[i].label)
                                  : QString::fromUtf8(emoji::groups()[static_cast<std::size_t>(i - 1)].name);
        theme::follow(button, [button, name = kCategories[i].icon] { button->setIcon(categoryIcon(name)); });
        button->setIconSize(QSize(20, 20));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolTip(label);
        button->setAccessibleName(label);
        button->setFocusPolicy(Qt::TabFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(32);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        theme::followStyleSheet(button, [] {
            return QStringLiteral("QToolButton { border: none; border-bottom: 2px solid transparent; }"
                                  "QToolButton:checked { border-bottom: 2px solid %1; }")
                .arg(theme::hex(theme::accent));
        });
        categories->addButton(button, i);
        bar->addWidget(button);
    }
    // An exclusive group would insist on one checked button, but a search leaves none checked.
    // `selectCategory` sets the checks itself, which also restores a checked button that a click
    // has just switched off.
    categories->setExclusive(false);
    connect(categories, &QButtonGroup::idClicked, this, [this](int id) {
        // The order matters: clearing a query runs `applySearch`, which goes back to the previous
        // category, and the clicked one must be selected after that.
        search->clear();
        selectCategory(id);
    });

    search->setPlaceholderText(QStringLiteral("Search"));
    search->setAccessibleName(QStringLiteral("Search emoji"));
    // This creates the clear button, so it has to come before the loop that looks for it.
    search->setClearButtonEnabled(true);
    // The field's own clear button has no name for screen readers.
    for (auto* clear : search->findChildren<QToolButton*>()) {
        clear->setAccessibleName(QStringLiteral("Clear search"));
        clear->setToolTip(QStringLiteral("Clear search"));
    }
    search->setStyleSheet(QStringLiteral("QLineEdit { padding: 5px 10px; font-size: 13px; }"));
    connect(search, &QLineEdit::textChanged, this, &EmojiPanel::applySearch);

    connect(cells, &EmojiGrid::emojiChosen, this, &EmojiPanel::choose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(4);
    layout->addLayout(bar);
    layout->addWidget(cells, 1);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(search);
    layout->addLayout(searchRow);
    // Comes last because it needs the buttons, the grid and the search field in place.
    showRecents();
}

void EmojiPanel::showRecents() {
    // With signals on, clearing would first load the previous category through `applySearch`, only
    // for it to be replaced two lines on.
    search->blockSignals(true);
    search->clear();
    search->blockSignals(false);
    // With no recents yet, the panel opens on the first group instead of an empty grid.
    selectCategory(EmojiRecents::load().isEmpty() ? kRecents + 1 : kRecents);
}

void EmojiPanel::selectCategory(int id) {
    // Remembered so that emptying the search field can return to it; a search leaves it unchanged.
    category = id;
    for (QAbstractButton* button : categories->buttons())
        button->setChecked(categories->id(button) == id);
    if (id == kRecents)
        cells->setEmoji(EmojiRecents::load(), QStringLiteral("No Recents"));
    else
        cells->setEmoji(groupTexts(id - 1), {});
}

void EmojiPanel::applySearch(const QString& query) {
    // A query of spaces alone counts as no search.
    if (query.trimmed().isEmpty()) {
        selectCategory(category);
        return;
    }
    for (QAbstractButton* button : categories->buttons())
        button->setChecked(false);
    QStringList found;
    for (const int index : emoji::search(query))
        found.append(emoji::text(emoji::all()[static_cast<std::size_t>(index)]));
    cells->setEmoji(found, QStringLiteral("No emoji found"));
}

void EmojiPanel::choose(const QString& emoji) {
    // The grid is not refreshed here, so the recents do not shift under the pointer between two
    // clicks; the new order shows the next time they are selected.
    EmojiRecents::add(emoji);
    emit emojiChosen(emoji);
}

} // namespace tamsorel
