#pragma once

// Inside the request layer only: answers that arrive packed (gzip, deflate) are unpacked where
// they are decoded, off the window's thread for large ones, instead of inside the transport.

#include <QByteArray>
#include <QtGlobal>

namespace tamsorel::unpack {

// Room after the end of every body the request layer hands on: the list reader loads whole
// blocks past the end of its input, and would otherwise need a copy of a large answer.
constexpr qsizetype kRoomAfterBody = 128;

enum class Outcome {
    Done,
    // The unpacked body would be larger than the limit.
    TooLarge,
    // A packing this client does not read.
    UnknownEncoding,
    // The packed bytes are broken or cut short.
    Broken,
};

struct Result {
    Outcome outcome = Outcome::Done;
    QByteArray body; // with `kRoomAfterBody` spare bytes after its end
};

// Whether a Content-Encoding (lowercased) leaves the body as it is.
bool isPlain(const QByteArray& encoding);

// The size `body` will have once unpacked, as far as can be told without unpacking it: what a
// gzip trailer says, and never less than what a packed body of this size usually holds.
qint64 expectedSize(const QByteArray& body, const QByteArray& encoding);

// `body` unpacked as its Content-Encoding (lowercased) says. Never allocates more than
// `limit` bytes (and the room), whatever the packed bytes claim. `spare`, a buffer nobody else
// holds, is written into when it is large enough: a long list unpacked every few seconds then
// takes no fresh memory (fresh pages are costly to fault in, and freed ones are slow to go back).
Result unpacked(const QByteArray& body, const QByteArray& encoding, qint64 limit, QByteArray spare = {});

} // namespace tamsorel::unpack
