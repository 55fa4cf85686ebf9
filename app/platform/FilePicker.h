#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace tamsorel {

// The file dialog, behind an interface so that tests can answer it. The program uses the
// platform's own dialog; it opens over `parent`'s window.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // One picture file (PNG, JPEG, GIF, WebP or HEIC): its path, or nothing when the agent
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) = 0;
};

// The platform's native open-file dialog.
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) override;
};

} // namespace tamsorel
