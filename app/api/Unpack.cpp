#include "api/Unpack.h"

#include <QList>
#include <QtEndian>
#include <algorithm>
#include <libdeflate.h>
#include <memory>
#include <utility>

namespace tamsorel::unpack {
namespace {

// Deflate packs at most 1032 bytes into one (runs of 258-byte copies at two bits each): no
// honest body unpacks to more, whatever its trailer claims.
constexpr qint64 kMostPackedRatio = 1032;
// What a packed JSON body usually unpacks to, at the least.
constexpr qint64 kUsualPackedRatio = 8;
constexpr qsizetype kSmallestGzip = 18;

// The one packing named by a Content-Encoding, "" when there is none, "?" for more than one.
QByteArray codingOf(const QByteArray& encoding) {
    QByteArray coding;
    for (const QByteArray& part : encoding.split(',')) {
        const QByteArray name = part.trimmed().toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        if (!coding.isEmpty())
            return "?";
        coding = name;
    }
    return coding;
}

bool isGzip(const QByteArray& coding) {
    return coding == "gzip" || coding == "x-gzip";
}

using Inflate = libdeflate_result (*)(libdeflate_decompressor*, const void*, size_t, void*, size_t, size_t*,
                                      size_t*);

struct Decompressor {
    Decompressor()
        : handle(libdeflate_alloc_decompressor()) {}
    ~Decompressor() { libdeflate_free_decompressor(handle); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    libdeflate_decompressor* handle;
};

bool allZero(const char* from, const char* to) {
    return std::all_of(from, to, [](char c) { return c == 0; });
}

// Unpacks `body` into a buffer of `firstGuess` bytes that grows as needed, up to the limit.
// With `members`, streams that follow one another are unpacked one after the other (gzip
// allows that), and zero bytes after the last are padding.
Result inflateAll(const QByteArray& body, Inflate inflate, qint64 firstGuess, qint64 limit, bool members,
                  QByteArray out) {
    Decompressor decompressor;
    if (!decompressor.handle)
        throw std::bad_alloc();
    const qint64 honest = static_cast<qint64>(body.size()) * kMostPackedRatio + 64LL * 1024;
    const qint64 ceiling = std::min(limit, honest);
    qint64 capacity = std::clamp<qint64>(firstGuess, 1, ceiling);
    if (!out.isDetached() || out.capacity() < capacity + kRoomAfterBody) {
        // A list grows by a few bytes now and then: a little room to spare lets the next one be
        // unpacked into this buffer too.
        out = QByteArray();
        out.reserve(static_cast<qsizetype>(std::min(capacity + capacity / 32, ceiling)) + kRoomAfterBody);
    }
    // All of a buffer that is there already may be written.
    capacity = std::max(capacity, std::min<qint64>(out.capacity() - kRoomAfterBody, ceiling));
    out.resize(static_cast<qsizetype>(capacity));
    const char* const begin = body.constData();
    const char* const end = begin + body.size();
    const char* in = begin;
    qint64 produced = 0;
    while (true) {
        std::size_t read = 0;
        std::size_t written = 0;
        const libdeflate_result result =
            inflate(decompressor.handle, in, static_cast<std::size_t>(end - in), out.data() + produced,
                    static_cast<std::size_t>(capacity - produced), &read, &written);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            if (capacity >= ceiling)
                return Result{ceiling == limit ? Outcome::TooLarge : Outcome::Broken, {}};
            // The stream is read again from its start into the larger buffer.
            capacity = std::min(ceiling, capacity * 2);
            out.reserve(static_cast<qsizetype>(capacity) + kRoomAfterBody);
            out.resize(static_cast<qsizetype>(capacity));
            continue;
        }
        if (result != LIBDEFLATE_SUCCESS)
            return Result{Outcome::Broken, {}};
        produced += static_cast<qint64>(written);
        in += read;
        if (!members || in == end || allZero(in, end))
            break;
    }
    out.resize(static_cast<qsizetype>(produced));
    return Result{Outcome::Done, out};
}

} // namespace

bool isPlain(const QByteArray& encoding) {
    return codingOf(encoding).isEmpty();
}

qint64 expectedSize(const QByteArray& body, const QByteArray& encoding) {
    const QByteArray coding = codingOf(encoding);
    if (coding.isEmpty())
        return body.size();
    qint64 size = static_cast<qint64>(body.size()) * kUsualPackedRatio;
    if (isGzip(coding) && body.size() >= kSmallestGzip)
        size = std::max<qint64>(size, qFromLittleEndian<quint32>(body.constData() + body.size() - 4));
    return size;
}

Result unpacked(const QByteArray& body, const QByteArray& encoding, qint64 limit, QByteArray spare) {
    const QByteArray coding = codingOf(encoding);
    if (coding.isEmpty() || body.isEmpty())
        return Result{Outcome::Done, body};
    if (isGzip(coding)) {
        // The trailer holds the size of the last member (the whole body, nearly always); a wrong
        // one only costs growing the buffer, and the unpacker checks it against what it made.
        const qint64 trailer = body.size() >= kSmallestGzip
                                   ? qFromLittleEndian<quint32>(body.constData() + body.size() - 4)
                                   : body.size() * kUsualPackedRatio;
        return inflateAll(body, libdeflate_gzip_decompress_ex, trailer, limit, true, std::move(spare));
    }
    if (coding == "deflate") {
        // Meant to be zlib-wrapped, but some servers send the bare stream, as browsers accept.
        const qint64 guess = static_cast<qint64>(body.size()) * kUsualPackedRatio;
        Result wrapped =
            inflateAll(body, libdeflate_zlib_decompress_ex, guess, limit, false, std::move(spare));
        if (wrapped.outcome != Outcome::Broken)
            return wrapped;
        return inflateAll(body, libdeflate_deflate_decompress_ex, guess, limit, false, {});
    }
    return Result{Outcome::UnknownEncoding, {}};
}

} // namespace tamsorel::unpack
