#pragma once

#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>

class QKeyEvent;
class QLabel;
class QListView;

namespace tamsorel {

class ShortcutModel;

// The "/" shortcut list over the composer: a white box of at most 200 px with the matching
// shortcuts, or a hint when there are none. It never takes the focus from the composer; the
// composer hands it the keys that move the highlight, apply a shortcut or close it.
class ShortcutPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 200;
    static constexpr int kInset = 12;

    explicit ShortcutPopup(QWidget* parent = nullptr);

    // The shortcuts to list (the filtered ones). A different list puts the highlight back on
    // the first entry and returns true; the same list changes nothing, not even the highlight.
    bool setShortcuts(const QJsonArray& shortcuts);
    int highlightedRow() const;

    // Up and Down move the highlight, Enter and Tab apply the highlighted shortcut, Escape
    // closes. Returns whether the key was one of these. With no matching entry Enter is left to
    // the field, so that a text ending in "/word" is sent; Tab is still taken, so that it never
    // leaves the field while the popup is open.
    bool handleKey(QKeyEvent* event);

    QSize sizeHint() const override;

signals:
    void shortcutChosen(const QJsonObject& shortcut);
    void dismissed();

private:
    void moveHighlight(int step);
    void chooseRow(int row);

    ShortcutModel* model;
    QListView* list;
    QLabel* empty;
};

} // namespace tamsorel
