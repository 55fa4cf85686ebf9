#pragma once

#include <QString>
#include <chrono>

class QWidget;

namespace tamsorel {

// Transient messages at the bottom of the window. A new message replaces the one shown.
class Snack {
public:
    // How long a message stays unless the caller says otherwise.
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // Shows `text` at the bottom of `anchor`'s window for `duration` (scaled by the test hook).
    static void show(QWidget* anchor, const QString& text,
                     std::chrono::milliseconds duration = kDefaultDuration);

    // The text on screen in `anchor`'s window, or empty; for tests.
    static QString currentText(QWidget* anchor);
};

} // namespace tamsorel
