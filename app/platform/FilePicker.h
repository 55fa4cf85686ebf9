#pragma once

#include <QCoroTask>
#include <QObject>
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
    // Any one file to attach, starting in `folder`: its path, or nothing when the agent
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString folder) = 0;
};

// The platform's native open-file dialog.
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) override;
    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString folder) override;
};

// The platform's open-file dialog for one existing file, over `parent`'s window, starting in
// `folder`. It runs no event loop of its own (a task waiting in one would resume on a screen
// that may be gone): the dialog answers through the program's loop, with the path, or nothing
// when the agent cancelled or `parent` went away and took the dialog with it.
QCoro::Task<std::optional<QString>> openFileDialog(QWidget* parent, QString title, QString folder,
                                                   QString filter = QString());

// Carries a file dialog's answer to the task waiting for it; it outlives the dialog, so an answer
// always arrives, also when the dialog is destroyed unanswered.
class FileDialogAnswer : public QObject {
    Q_OBJECT
signals:
    void given(const QString& path);
};

} // namespace tamsorel
