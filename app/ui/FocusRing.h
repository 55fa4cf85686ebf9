#pragma once

#include <QFocusEvent>
#include <QWidget>

namespace tamsorel {

// Whether a widget that paints its own focus mark should show it: after the keyboard brought
// the focus (Tab, a shortcut), yes; after a click, or when a rebuild or a closing dialog hands
// the focus on, no. A window that becomes active again keeps what it showed before.
class FocusRing {
public:
    void focusIn(const QFocusEvent* event) {
        switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            byKeyboard = true;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break;
        default:
            byKeyboard = false;
        }
    }
    bool shown(const QWidget* widget) const { return byKeyboard && widget->hasFocus(); }

private:
    bool byKeyboard = false;
};

} // namespace tamsorel
