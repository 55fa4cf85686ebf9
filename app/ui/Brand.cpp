#include "ui/Brand.h"

#include "platform/BrandResources.h"

#include <QImageReader>

namespace tamsorel::brand {
namespace {

// Read as PNG, without guessing: a reader that guesses loads every image format plugin (about
// 100 ms at start-up, before the first frame) to ask whether it knows the format.
QPixmap png(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

QPixmap logoMark() {
    return png(kLogoMarkResource);
}

QPixmap appIcon() {
    return png(kAppIconResource);
}

} // namespace tamsorel::brand
