#pragma once

#include <QByteArray>
#include <QSize>

namespace tamsorel::test {

// A PNG file whose header claims `width` x `height` pixels, followed by a token of pixel data
// and the end marker: what a hostile server sends to make a reader allocate gigabytes.
QByteArray pngClaimingSize(quint32 width, quint32 height);

// A JPEG of `size` pixels, made here, that looks like a photo to a decoder (gradients and
// shapes in colour, as a phone camera writes it); made once per size and process.
QByteArray phonePhotoJpeg(QSize size);
// The sizes of a 12-megapixel and of a 48-megapixel phone photo.
constexpr QSize k12Megapixels{4032, 3024};
constexpr QSize k48Megapixels{8000, 6000};

} // namespace tamsorel::test
