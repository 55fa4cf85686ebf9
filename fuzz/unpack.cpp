// The unpacker against zlib: whatever the bytes (packed by zlib, then perhaps cut, changed or
// followed by more; or the fuzzer's own), a body the unpacker takes is what zlib unpacks, a body
// zlib unpacks within the limit is taken, and nothing larger than the limit is ever made.
#include "api/Unpack.h"

#include "FuzzInput.h"

#include <algorithm>
#include <zlib.h>

using namespace tamsorel;

namespace {

enum class Packing { Gzip, Zlib, Raw };

QByteArray packed(const QByteArray& plain, Packing packing, int level) {
    z_stream stream{};
    const int bits = packing == Packing::Gzip ? 15 + 16 : packing == Packing::Zlib ? 15 : -15;
    if (deflateInit2(&stream, level, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(plain.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

struct Unpacked {
    enum { Done, TooLarge, Broken } outcome = Broken;
    QByteArray body;
};

// One stream with zlib from `in`; `used` is how much of the input it took.
Unpacked inflateOne(QByteArrayView in, int bits, qint64 limit, qsizetype& used, QByteArray& out) {
    z_stream stream{};
    if (inflateInit2(&stream, bits) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    char buffer[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, static_cast<qsizetype>(sizeof(buffer) - stream.avail_out));
        if (out.size() > limit) {
            inflateEnd(&stream);
            return {Unpacked::TooLarge, {}};
        }
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // cut short
    }
    used = in.size() - static_cast<qsizetype>(stream.avail_in);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    return {Unpacked::Done, {}};
}

// What zlib makes of a body, by the same rules: gzip members one after the other with zero
// padding after the last; deflate zlib-wrapped, else bare.
Unpacked withZlib(const QByteArray& body, bool gzip, qint64 limit) {
    QByteArray out;
    if (gzip) {
        qsizetype at = 0;
        while (true) {
            qsizetype used = 0;
            Unpacked one = inflateOne(QByteArrayView(body).sliced(at), 15 + 16, limit, used, out);
            if (one.outcome != Unpacked::Done)
                return one;
            at += used;
            const QByteArrayView after = QByteArrayView(body).sliced(at);
            if (after.isEmpty() || std::all_of(after.begin(), after.end(), [](char c) { return c == 0; }))
                return {Unpacked::Done, out};
        }
    }
    qsizetype used = 0;
    Unpacked wrapped = inflateOne(body, 15, limit, used, out);
    if (wrapped.outcome == Unpacked::Done)
        return {Unpacked::Done, out};
    if (wrapped.outcome == Unpacked::TooLarge)
        return wrapped;
    out.clear();
    Unpacked bare = inflateOne(body, -15, limit, used, out);
    if (bare.outcome == Unpacked::Done)
        return {Unpacked::Done, out};
    return bare;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const bool gzip = mode & 1;
    const qint64 limit = (mode & 2) ? in.below(4096) : 64 * 1024 * 1024;
    QByteArray body;
    if (mode & 4) {
        body = in.rest(); // the fuzzer's own packed bytes
    } else {
        // Plain bytes packed by zlib, then perhaps damaged. A run of one byte repeated makes a
        // small body that unpacks to a lot.
        const int repeat = in.below(4) == 0 ? in.below(1 << 15) * 64 : 0;
        const int level = in.below(10);
        const int damage = in.byte();
        const int where = static_cast<int>(in.pair());
        QByteArray plain = in.rest();
        if (repeat > 0)
            plain += QByteArray(repeat, plain.isEmpty() ? 'x' : plain.back());
        const Packing packing = gzip ? Packing::Gzip : (damage & 0x40) ? Packing::Raw : Packing::Zlib;
        body = packed(plain, packing, level);
        if (gzip && (damage & 0x80))
            body += packed(plain.left(where), Packing::Gzip, level); // a second member
        const qsizetype at = body.isEmpty() ? 0 : where % body.size();
        switch (damage & 7) {
        case 1:
            body.truncate(at);
            break;
        case 2:
            if (!body.isEmpty())
                body[at] = static_cast<char>(body[at] ^ (1 << (damage >> 3 & 7)));
            break;
        case 3:
            body += QByteArray(damage >> 3, '\0');
            break;
        case 4:
            body += "trailing";
            break;
        default:
            break;
        }
    }
    const QByteArray encoding = gzip ? (mode & 8 ? "x-gzip" : "gzip") : "deflate";

    FUZZ_CHECK(unpack::expectedSize(body, encoding) >= 0);
    const unpack::Result result = unpack::unpacked(body, encoding, limit);
    if (body.isEmpty()) {
        FUZZ_CHECK(result.outcome == unpack::Outcome::Done && result.body.isEmpty());
        return 0;
    }
    const Unpacked reference = withZlib(body, gzip, limit);
    if (result.outcome == unpack::Outcome::Done) {
        FUZZ_CHECK(result.body.size() <= limit);
        // A gzip header's own check sum is read by zlib only; it is the one thing told apart.
        const bool headerSum = gzip && body.size() > 3 && (body[3] & 0x02);
        if (!headerSum) {
            FUZZ_CHECK(reference.outcome == Unpacked::Done);
            FUZZ_CHECK(result.body == reference.body);
        }
    }
    if (reference.outcome == Unpacked::Done) {
        FUZZ_CHECK(result.outcome == unpack::Outcome::Done);
        FUZZ_CHECK(result.body == reference.body);
    }
    if (reference.outcome == Unpacked::TooLarge)
        FUZZ_CHECK(result.outcome != unpack::Outcome::Done);
    return 0;
}
