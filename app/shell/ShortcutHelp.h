#pragma once

#include "ui/ScrimOverlay.h"

#include <QPointer>

class QPushButton;

namespace tamsorel {

// The list of keyboard shortcuts over a dimmed home screen, read from the one shortcut table.
// Escape, the Close button, a click beside the card or the help key again take it away; the
// focus goes back to where it was.
class ShortcutHelp : public ScrimOverlay {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 520;

    explicit ShortcutHelp(QWidget* parent);

    // Shows it over the whole parent and takes the focus.
    void open();
    void dismiss() override;

    // The texts of each row, label then keys; for tests.
    QList<std::pair<QString, QString>> rows() const { return shownRows; }

protected:
    // Tab stays on the card: nothing behind the dimmed screen takes the focus meanwhile.
    bool focusNextPrevChild(bool next) override;

private:
    QPushButton* closeButton = nullptr;
    QPointer<QWidget> focusBefore;
    QList<std::pair<QString, QString>> shownRows;
};

} // namespace tamsorel
