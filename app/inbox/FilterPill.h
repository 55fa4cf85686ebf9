#pragma once

#include "ui/FocusRing.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <chrono>

namespace tamsorel {

// A status chip: filled with the accent and white text when selected, light grey with dark
// text otherwise; the change of look animates.
class FilterPill : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kChange{150};

    FilterPill(const QString& label, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected; }
    // 0 = plain, 1 = selected; between the two while the look changes.
    qreal selectedLevel() const { return level; }
    // The focus mark is painted only for focus that the keyboard brought.
    bool showsFocusRing() const { return ring.shown(this); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool selected = false;
    qreal level = 0;
    QVariantAnimation change;
    FocusRing ring;
};

} // namespace tamsorel
