#pragma once

#include <QByteArray>

namespace tamsorel::test {

// A PNG file whose header claims `width` x `height` pixels, followed by a token of pixel data
// and the end marker: what a hostile server sends to make a reader allocate gigabytes.
QByteArray pngClaimingSize(quint32 width, quint32 height);

} // namespace tamsorel::test
