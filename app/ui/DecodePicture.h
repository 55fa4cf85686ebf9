#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class QImageReader;

namespace tamsorel {

// The one way to turn picture bytes from outside (downloads, attachments, picked files) into
// an image, turned upright by its orientation tag. The header is read first: a picture whose
// decoding would take more than `memoryLimitMb` of pixels is refused without allocating them,
// as are bytes that are no picture at all. A refused picture is a null image; callers show it
// as broken.
constexpr int kPictureMemoryLimitMb = 64;

// The pixels a picture is drawn at: decoding stops at that size, which is what lets a
// 48-megapixel photo be shown in a bubble or a window at all. A picture is never enlarged.
struct DrawnSize {
    enum class Fit : quint8 {
        Cover,  // covers `pixels`, cropped when drawn (bubbles, avatars)
        Inside, // fits inside `pixels` (the picture viewer)
    };
    // Empty: the whole picture.
    QSize pixels;
    Fit fit = Fit::Cover;

    bool operator==(const DrawnSize&) const = default;
};

QImage decodePicture(const QByteArray& bytes, int memoryLimitMb = kPictureMemoryLimitMb);
// The same for a reader already set up on a file or a device.
QImage decodePicture(QImageReader& reader, int memoryLimitMb = kPictureMemoryLimitMb);
// Decoded straight to the drawn size where the format allows it (JPEG is scaled while it is
// decoded, to an eighth of its size at most), then scaled smoothly to that size.
QImage decodePicture(const QByteArray& bytes, DrawnSize size, int memoryLimitMb = kPictureMemoryLimitMb);
QImage decodePicture(QImageReader& reader, DrawnSize size, int memoryLimitMb = kPictureMemoryLimitMb);

// How many pictures were decoded on the application's main thread since start; the program
// decodes on its workers only, and tests check that it stays so.
int picturesDecodedOnMainThread();

} // namespace tamsorel
