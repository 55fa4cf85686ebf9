#pragma once

#include "ui/FocusRing.h"

#include <QAbstractButton>
#include <QPointF>

class QPainter;

namespace tamsorel {

// A navigation entry with an icon that changes when selected and an optional count badge; the
// rail's items and the bottom bar's entries paint themselves on top of it.
class NavItem : public QAbstractButton {
    Q_OBJECT
public:
    NavItem(const QString& label, QString iconName, QString selectedIconName, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected; }
    void setBadge(const QString& label);
    QString badge() const { return badgeText; }
    // The focus mark is painted only for focus that the keyboard brought.
    bool showsFocusRing() const { return ring.shown(this); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    const QString& currentIconName() const { return selected ? selectedIconName : iconName; }
    // The accent pill with the badge's text; `right` false anchors it by its left edge.
    void paintBadge(QPainter& painter, QPointF anchor, bool anchorIsRight) const;

private:
    QString iconName;
    QString selectedIconName;
    QString badgeText;
    bool selected = false;
    FocusRing ring;
};

} // namespace tamsorel
