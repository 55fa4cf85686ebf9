#pragma once

#include <QByteArray>
#include <QImage>

class QImageReader;

namespace tamsorel {

// The one way to turn picture bytes from outside (downloads, attachments, picked files) into
// an image, turned upright by its orientation tag. The header is read first: a picture whose
// pixels would take more than `memoryLimitMb` is refused without allocating them, as are bytes
// that are no picture at all. A refused picture is a null image; callers show it as broken.
constexpr int kPictureMemoryLimitMb = 64;

QImage decodePicture(const QByteArray& bytes, int memoryLimitMb = kPictureMemoryLimitMb);
// The same for a reader already set up on a file or a device.
QImage decodePicture(QImageReader& reader, int memoryLimitMb = kPictureMemoryLimitMb);

} // namespace tamsorel
