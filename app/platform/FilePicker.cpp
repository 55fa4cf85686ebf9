#include "platform/FilePicker.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace tamsorel {

QCoro::Task<std::optional<QString>> DialogFilePicker::pickImage(QWidget* parent) {
    // Both cases: file systems that tell case apart would hide a camera's IMG_0001.JPG.
    static const QString kFilter =
        QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.heic *.PNG *.JPG *.JPEG *.GIF *.WEBP *.HEIC)");
    const QString path = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Choose a profile picture"),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), kFilter);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace tamsorel
