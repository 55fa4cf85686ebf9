#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QLineEdit;

namespace tamsorel {

// The recently chosen emoji, newest first, kept in the preferences across restarts.
class EmojiRecents {
public:
    static constexpr int kMax = 32;
    static QStringList load();
    static void add(const QString& emoji);
};

// A painted grid of emoji in 8 columns: only the rows in view are drawn, and no emoji is a
// widget of its own, so that opening, scrolling and searching stay smooth.
class EmojiGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kRowHeight = 40;
    static constexpr int kGlyphSize = 26;

    explicit EmojiGrid(QWidget* parent = nullptr);

    // The emoji to show, and the text shown instead while there are none.
    void setEmoji(const QStringList& emoji, const QString& emptyText);
    const QStringList& shownEmoji() const { return items; }
    QString emptyText() const { return placeholder; }
    // The emoji under a point of the viewport, or -1.
    int indexAt(const QPoint& point) const;
    QRect cellRect(int index) const;

signals:
    void emojiChosen(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollRange();
    qreal cellWidth() const;

    QStringList items;
    QString placeholder;
    int hovered = -1;
};

// The emoji panel under the composer row: a category bar (recents first), the grid and a
// search field. It opens on the recents once there are any; a chosen emoji is reported for the composer to
// insert at its caret, and becomes the newest recent.
class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 260;
    // Category 0 is the recents; category n is Unicode group n - 1.
    static constexpr int kRecents = 0;

    explicit EmojiPanel(QWidget* parent = nullptr);

    // Shows the recents, or the first group while nothing was chosen yet (an empty page helps
    // nobody), and clears the search; called each time the panel opens.
    void showRecents();
    void selectCategory(int category);
    int selectedCategory() const { return category; }
    QLineEdit* searchField() const { return search; }
    EmojiGrid* grid() const { return cells; }

signals:
    void emojiChosen(const QString& emoji);

private:
    void applySearch(const QString& query);
    void choose(const QString& emoji);

    QButtonGroup* categories;
    EmojiGrid* cells;
    QLineEdit* search;
    int category = kRecents;
};

} // namespace tamsorel
