// The answer reader over any bytes: fed whole, byte by byte and in pieces of sizes drawn from
// the input, it ends alike every way; `feed` never claims more than it was given, leaves bytes
// only once the answer is over and takes none after; a done body stays within the limit and
// has its room after it.
#include "FuzzInput.h"
#include "api/AnswerReader.h"
#include "api/Unpack.h"

#include <algorithm>

using namespace tamsorel;

namespace {

struct Outcome {
    AnswerReader::State state = AnswerReader::State::Head;
    int status = 0;
    qsizetype consumed = 0;
    bool keeps = false;
    QByteArray body;
};

// Piece sizes from a small generator seeded by the input: mostly short pieces, now and then a
// long one, so that every kind of cut comes up.
class Cutter {
public:
    explicit Cutter(std::uint32_t seed)
        : state(seed | 1) {}
    qsizetype next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state & 7) == 0 ? static_cast<qsizetype>(state >> 8 & 4095)
                                : static_cast<qsizetype>(state >> 8 & 15);
    }

private:
    std::uint32_t state;
};

// Feeds `wire` in pieces of the sizes `sizeOf` gives (0 is a piece too: nothing), then, when
// `close`, tells of the close.
template <typename Sizes> Outcome run(const QByteArray& wire, qint64 limit, bool close, Sizes sizeOf) {
    AnswerReader reader(limit);
    Outcome outcome;
    qsizetype at = 0;
    while (at < wire.size()) {
        const qsizetype size = std::min(sizeOf(), wire.size() - at);
        const QByteArrayView piece = QByteArrayView(wire).sliced(at, size);
        const bool wasOver = reader.isOver();
        const qsizetype used = reader.feed(piece);
        FUZZ_CHECK(used >= 0 && used <= piece.size());
        if (wasOver)
            FUZZ_CHECK(used == 0);
        if (used < piece.size())
            FUZZ_CHECK(reader.isOver());
        outcome.consumed += used;
        at += size;
    }
    // Over, it stays as it is whatever comes.
    if (reader.isOver()) {
        const AnswerReader::State before = reader.state();
        FUZZ_CHECK(reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") == 0);
        reader.closed();
        FUZZ_CHECK(reader.state() == before);
    } else if (close) {
        reader.closed();
        FUZZ_CHECK(reader.isOver());
    }
    outcome.state = reader.state();
    outcome.status = reader.status();
    outcome.keeps = reader.keepsConnection();
    if (outcome.state == AnswerReader::State::Done) {
        FUZZ_CHECK(outcome.status >= 200 && outcome.status <= 599);
        outcome.body = reader.takeBody();
        FUZZ_CHECK(outcome.body.size() <= limit);
        FUZZ_CHECK(outcome.body.data_ptr().freeSpaceAtEnd() >= unpack::kRoomAfterBody);
    }
    return outcome;
}

void same(const Outcome& one, const Outcome& other, qsizetype wireSize) {
    FUZZ_CHECK(one.state == other.state);
    if (one.state == AnswerReader::State::Broken)
        return; // the connection is given up: how far it got matters no more
    FUZZ_CHECK(one.status == other.status);
    if (one.state == AnswerReader::State::TooLarge)
        return;
    FUZZ_CHECK(one.consumed == other.consumed);
    if (one.state != AnswerReader::State::Done) {
        FUZZ_CHECK(one.consumed == wireSize); // an answer not over yet takes all it is given
        return;
    }
    FUZZ_CHECK(one.keeps == other.keeps);
    FUZZ_CHECK(one.body == other.body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const std::uint8_t seed = in.byte();
    const bool close = mode & 1;
    // A small limit makes bodies over it easy to reach; a large one lets every body through.
    const qint64 limit = (mode & 2) ? in.below(256) : 16 * 1024 * 1024;
    const QByteArray wire = in.rest();

    const Outcome whole = run(wire, limit, close, [&wire] { return wire.size(); });
    const Outcome byByte = run(wire, limit, close, [] { return qsizetype(1); });
    std::uint32_t hash = 2166136261u ^ seed;
    for (const char c : wire)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    Cutter cutter(hash);
    const Outcome pieces = run(wire, limit, close, [&cutter] { return cutter.next(); });

    same(whole, byByte, wire.size());
    same(whole, pieces, wire.size());
    return 0;
}
