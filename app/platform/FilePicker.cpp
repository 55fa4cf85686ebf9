#include "platform/FilePicker.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <memory>

namespace tamsorel {

QCoro::Task<std::optional<QString>> openFileDialog(QWidget* parent, QString title, QString folder,
                                                   QString filter) {
    auto answer = std::make_unique<FileDialogAnswer>();
    FileDialogAnswer* answerPtr = answer.get();
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QFileDialog* raw = dialog.data();
    // The path is read while the dialog exists; the answer itself is delivered from the event
    // loop, never from inside a destructor, so the task resumes once whatever owned the dialog
    // is completely gone.
    QObject::connect(raw, &QDialog::finished, answerPtr, [raw, answerPtr](int result) {
        const QStringList chosen = raw->selectedFiles();
        const QString path = result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString();
        QMetaObject::invokeMethod(
            answerPtr, [answerPtr, path] { emit answerPtr->given(path); }, Qt::QueuedConnection);
    });
    QObject::connect(
        raw, &QObject::destroyed, answerPtr, [answerPtr] { emit answerPtr->given(QString()); },
        Qt::QueuedConnection);
    dialog->open();
    // No time limit: a person answers, and the dialog always answers once.
    const QString path = co_await qCoro(answerPtr, &FileDialogAnswer::given);
    if (dialog)
        dialog->deleteLater();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickImage(QWidget* parent) {
    // Both cases: file systems that tell case apart would hide a camera's IMG_0001.JPG.
    static const QString kFilter = QStringLiteral(
        "Pictures (*.png *.jpg *.jpeg *.gif *.webp *.heic *.PNG *.JPG *.JPEG *.GIF *.WEBP *.HEIC)");
    co_return co_await openFileDialog(parent, QStringLiteral("Choose a profile picture"),
                                      QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                      kFilter);
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(QWidget* parent, QString folder) {
    co_return co_await openFileDialog(parent, QStringLiteral("Attach file"), folder);
}

} // namespace tamsorel
