/*
 * Shows shortcut records as rows with a title and up to two lines of body, or a hint label while
 * there are none. `setShortcuts` fills the model and switches between the two; clicks, and keys
 * passed to `handleKey`, lead to `chooseRow`, which emits the chosen record. The popup and its
 * list take no focus, so whoever has it must forward the keys. Row heights come from the delegate,
 * for the view as well as for the popup's own `sizeHint`.
 */
#include "chat/composer/ShortcutPopup.h"

#include "api/Records.h"
#include "ui/Theme.h"

#include <QAbstractListModel>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr int kPaddingX = 14;
constexpr int kPaddingY = 10;
constexpr int kTitleGap = 3;
constexpr int kBodyLines = 2;
constexpr int kRadius = 12;

QFont titleFont() {
    return theme::font(14, QFont::Bold);
}
QFont bodyFont() {
    return theme::font(13);
}

// The body's first two lines at `width`, the second cut with an ellipsis when there is more.
QStringList bodyLines(const QString& body, int width) {
    QStringList lines;
    const QFontMetrics metrics(bodyFont());
    QString flat = body;
    // Line breaks in the body count as spaces, so a short "Hi\nBob" takes one line and only the
    // width wraps text.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, bodyFont());
    layout.beginLayout();
    for (int i = 0; i < kBodyLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line: its length is not known before, and the next
        // line starts where this one ends.
        line.setLineWidth(width);
        const bool last = i == kBodyLines - 1;
        // The last line is given all the remaining text, not just what fitted, because
        // `elidedText` adds an ellipsis only to text that is too wide.
        const QString text =
            last ? flat.mid(line.textStart()) : flat.mid(line.textStart(), line.textLength());
        lines.append(last ? metrics.elidedText(text, Qt::ElideRight, width) : text.trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

class ShortcutModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    bool setShortcuts(const QJsonArray& list) {
        // A reset makes the view drop its current row, so an equal list is turned away first and
        // the highlight stays where it is.
        if (list == shortcuts)
            return false;
        beginResetModel();
        shortcuts = list;
        endResetModel();
        return true;
    }
    // The row must be in range: `chooseRow` checks its own, and `data` takes it from a valid
    // index.
    QJsonObject at(int row) const { return shortcuts.at(row).toObject(); }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat, so an entry has no children of its own.
        return parent.isValid() ? 0 : static_cast<int>(shortcuts.size());
    }
    // The delegate reads both texts through roles: the title with a slash in front ("hello"
    // becomes "/hello") as the display text, the body as the user role.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const QJsonObject record = at(index.row());
        const QString title = records::textOf(record.value(QStringLiteral("title")));
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QStringLiteral("/") + title;
        if (role == Qt::UserRole)
            return records::textOf(record.value(QStringLiteral("body")));
        return {};
    }

private:
    QJsonArray shortcuts;
};

namespace {

class ShortcutDelegate : public QStyledItemDelegate {
public:
    explicit ShortcutDelegate(QListView* view)
        : QStyledItemDelegate(view)
        , view(view) {}

    // The height of an entry at the list's width: its body takes one or two lines.
    int heightFor(const QModelIndex& index, int width) const {
        // Before the list has a real size the paddings can exceed its width: 20 - 28 would be -8,
        // and 1 is used instead.
        const int textWidth = qMax(1, width - 2 * kPaddingX);
        const int lines =
            qMax(1, static_cast<int>(bodyLines(index.data(Qt::UserRole).toString(), textWidth).size()));
        // This sum must match the steps in `paint`, or rows clip or gap. With a title 18 high and
        // two body lines of 16 it is 20 + 18 + 3 + 32 = 73.
        return 2 * kPaddingY + QFontMetrics(titleFont()).height() + kTitleGap +
               lines * QFontMetrics(bodyFont()).height();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const QRect box = option.rect;
        // A row both selected and hovered gets the stronger selected tint.
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            painter->fillRect(
                box, theme::withAlpha(theme::accent, option.state & QStyle::State_Selected ? 0.10 : 0.05));
        const int width = box.width() - 2 * kPaddingX;
        const QFontMetrics titleMetrics(titleFont());
        painter->setFont(titleFont());
        painter->setPen(theme::accentText);
        const QRect titleBox(box.left() + kPaddingX, box.top() + kPaddingY, width, titleMetrics.height());
        painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
        painter->setFont(bodyFont());
        painter->setPen(theme::textSecondary);
        const QFontMetrics bodyMetrics(bodyFont());
        // `QRect::bottom()` is the last row inside the box, hence the 1. For an entry at 0 with a
        // title 18 high, the bottom is 27 and the body starts at 31.
        int y = titleBox.bottom() + 1 + kTitleGap;
        for (const QString& line : bodyLines(index.data(Qt::UserRole).toString(), width)) {
            painter->drawText(QRect(titleBox.left(), y, width, bodyMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, line);
            y += bodyMetrics.height();
        }
        // Thin separators between entries.
        if (index.row() + 1 < index.model()->rowCount()) {
            painter->setPen(QPen(theme::divider, 1));
            painter->drawLine(box.left() + kPaddingX, box.bottom(), box.right() - kPaddingX, box.bottom());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The width comes from the viewport, which leaves out a visible scroll bar, so wrapping is
        // measured for the room a row really has.
        const int width = view->viewport()->width();
        return {width, heightFor(index, width)};
    }

private:
    QListView* view;
};

} // namespace

ShortcutPopup::ShortcutPopup(QWidget* parent)
    : QFrame(parent)
    , model(new ShortcutModel(this))
    , list(new QListView(this))
    , empty(new QLabel(QStringLiteral("No shortcuts yet. Add them in Settings on the web."), this)) {
    // The style rule selects by this name, which keeps the border and background off the child
    // widgets.
    setObjectName(QStringLiteral("shortcutPopup"));
    setFocusPolicy(Qt::NoFocus);
    theme::followStyleSheet(this, [] {
        return QStringLiteral("#shortcutPopup { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(theme::hex(theme::raised), theme::hex(theme::divider))
            .arg(kRadius);
    });
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(theme::withAlpha(theme::shadow, 40 / 255.0));
    setGraphicsEffect(shadow);

    list->setModel(model);
    list->setItemDelegate(new ShortcutDelegate(list));
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    // Without tracking, the hover tint would depend on a mouse button being held.
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Entries are laid out again on each resize, since a new width can change how many lines a
    // body takes.
    list->setResizeMode(QListView::Adjust);
    // Entries differ in height, so the view must ask for the size of each one.
    list->setUniformItemSizes(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list->setAccessibleName(QStringLiteral("Shortcuts"));
    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) { chooseRow(index.row()); });

    empty->setWordWrap(true);
    empty->setFont(theme::font(13));
    theme::followStyleSheet(empty, [] {
        return QStringLiteral("color: %1; padding: 14px;").arg(theme::hex(theme::textSecondary));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(list);
    layout->addWidget(empty);
    setMaximumHeight(kMaxHeight);
    // Comes last because it needs the model and both widgets. Until it runs, the list and the
    // label report the same hidden state, which is how `setShortcuts` recognises the first call
    // and does not return early on an empty list.
    setShortcuts({});
}

bool ShortcutPopup::setShortcuts(const QJsonArray& shortcuts) {
    // The first call also sets up the empty state, whatever the list.
    if (!model->setShortcuts(shortcuts) && list->isHidden() != empty->isHidden())
        return false;
    const bool hasEntries = model->rowCount() > 0;
    list->setVisible(hasEntries);
    empty->setVisible(!hasEntries);
    // The reset left no current row, so the first one is highlighted and Enter has something to
    // choose at once.
    if (hasEntries)
        list->setCurrentIndex(model->index(0));
    // The size hint follows from the entries, so the surrounding layout has to be told to ask
    // again.
    updateGeometry();
    return true;
}

int ShortcutPopup::highlightedRow() const {
    return model->rowCount() > 0 ? list->currentIndex().row() : -1;
}

// The height depends on the width the popup has now, less one pixel of margin on each side. A
// floor of 100 stands in while it is still narrower, so that text is not measured in a sliver.
QSize ShortcutPopup::sizeHint() const {
    const int width = QFrame::sizeHint().width();
    if (model->rowCount() == 0)
        return {width, qMin(kMaxHeight, empty->heightForWidth(qMax(100, this->width() - 2)) + 2)};
    // The frame, and a little slack so that a list that fits shows no scroll bar.
    int height = 4;
    // The cast relies on the constructor having installed a `ShortcutDelegate`; another delegate
    // type on this list would break it.
    const auto* delegate = static_cast<const ShortcutDelegate*>(list->itemDelegate());
    // Adding up stops once the maximum is reached, so a long list does not have all its bodies
    // measured.
    for (int row = 0; row < model->rowCount() && height < kMaxHeight; ++row)
        height += delegate->heightFor(model->index(row), qMax(100, this->width() - 2));
    return {width, qMin(kMaxHeight, height)};
}

void ShortcutPopup::moveHighlight(int step) {
    const int rows = model->rowCount();
    if (rows == 0)
        return;
    // The highlight stops at the ends instead of wrapping: Up on row 0 gives -1, which is bound
    // back to 0.
    const int row = qBound(0, list->currentIndex().row() + step, rows - 1);
    list->setCurrentIndex(model->index(row));
    list->scrollTo(model->index(row));
}

void ShortcutPopup::chooseRow(int row) {
    // Ignores the -1 that `highlightedRow` gives for an empty list.
    if (row >= 0 && row < model->rowCount())
        emit shortcutChosen(model->at(row));
}

// Returns true when the key was used up here, and false when the caller should treat it as
// ordinary input.
bool ShortcutPopup::handleKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        moveHighlight(-1);
        return true;
    case Qt::Key_Down:
        moveHighlight(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With nothing to choose, Enter is left to the caller.
        if (model->rowCount() == 0)
            return false;
        chooseRow(highlightedRow());
        return true;
    // Tab is used up even when the list is empty; nothing is chosen then.
    case Qt::Key_Tab:
        chooseRow(highlightedRow());
        return true;
    case Qt::Key_Escape:
        emit dismissed();
        return true;
    default:
        return false;
    }
}

} // namespace tamsorel
