#pragma once

#include <QString>
#include <chrono>

class QWidget;

namespace tamsorel {

// Transient messages at the bottom of the window, above any widget that asks to be kept clear
// (the reply field: the agent reads the error and types on). A new message replaces the one
// shown. The text is shown as plain text and is the label's accessible name.
class Snack {
public:
    // A widget with this property set to true is never covered by a snack message.
    static constexpr const char* kKeepClear = "snackKeepsClear";

    // How long a message stays unless the caller says otherwise.
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // Shows `text` at the bottom of `anchor`'s window for `duration` (scaled by the test hook).
    static void show(QWidget* anchor, const QString& text,
                     std::chrono::milliseconds duration = kDefaultDuration);

    // The text on screen in `anchor`'s window, or empty; for tests.
    static QString currentText(QWidget* anchor);
};

} // namespace tamsorel
