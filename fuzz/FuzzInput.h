#pragma once

// What every fuzz target shares: a reader that turns the fuzzer's bytes into choices, numbers
// and texts, and a check that stops the run with a message when a rule does not hold.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tamsorel::fuzz {

[[noreturn]] inline void failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::tamsorel::fuzz::failed(#condition, __FILE__, __LINE__);                                        \
    } while (false)

// Reads the input front to back; once it is used up every read gives zero, so that any input
// is a complete recipe.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : at(data)
        , end(data + size) {}

    bool empty() const { return at == end; }
    std::size_t left() const { return static_cast<std::size_t>(end - at); }

    std::uint8_t byte() { return at < end ? *at++ : 0; }
    bool flag() { return byte() & 1; }
    // A number in [0, n) (n > 0).
    int below(int n) { return static_cast<int>(pair() % static_cast<unsigned>(n)); }
    // Two bytes, the first the high one.
    unsigned pair() {
        const unsigned high = byte();
        return high << 8 | byte();
    }
    std::uint64_t bits64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 8 | byte();
        return value;
    }

    // An integer that is often one of the edges that matter: small, past 2^53, at the ends of
    // the 64-bit range.
    qint64 integer() {
        switch (byte() % 8) {
        case 0:
            return byte();
        case 1:
            return -static_cast<qint64>(byte());
        case 2:
            return (qint64(1) << 53) + below(5) - 2;
        case 3:
            return std::numeric_limits<qint64>::max() - below(3);
        case 4:
            return std::numeric_limits<qint64>::min() + below(3);
        case 5:
            return static_cast<qint64>(bits64() >> below(64));
        default:
            return static_cast<qint64>(bits64());
        }
    }

    // Raw bytes, up to `most`.
    QByteArray bytes(int most) {
        const auto count = static_cast<std::size_t>(below(most + 1));
        const std::size_t taken = count < left() ? count : left();
        QByteArray result(reinterpret_cast<const char*>(at), static_cast<qsizetype>(taken));
        at += taken;
        return result;
    }

    // All that is left.
    QByteArray rest() {
        QByteArray result(reinterpret_cast<const char*>(at), static_cast<qsizetype>(left()));
        at = end;
        return result;
    }

    // A text of up to `most` UTF-16 units, mostly from characters that have caught text
    // handling out before: white space of every kind, line breaks, marks, the byte order mark,
    // halves of surrogate pairs, quotes and escapes, letters that change size with their case.
    QString text(int most) {
        static const char16_t kPalette[] = {
            u'a',   u'b',   u'Z',   u'0',   u'9',   u' ',   u'\t',  u'\n',  u'\r',  u'/',   u'\\',  u'"',
            u'%',   u'.',   u'-',   u':',   u'{',   u'}',   u'[',   u']',   0x00a0, 0x2009, 0x3000, 0x2028,
            0x0085, 0x200b, 0xfeff, 0x00df, 0x1e9e, 0x00c9, 0x00e9, 0x0301, 0x0308, 0x0130, 0x0131, 0x0149,
            0x00c6, 0x0141, 0x03a3, 0x03c2, 0xd83d, 0xde00, 0xd800, 0xdc00, 0xfffd, 0x0000, 0x0001, 0x001f,
            0x007f, 0x212b, 0x01c5, 0x0345, 0x1f88, 0xfb00, 0x0587, 0x2126, 0x017f, 0x0069, 0x0049, 0x0073};
        constexpr int kPaletteSize = static_cast<int>(sizeof(kPalette) / sizeof(kPalette[0]));
        const int count = below(most + 1);
        QString result;
        result.reserve(count);
        for (int i = 0; i < count && !empty(); ++i) {
            const std::uint8_t choice = byte();
            if (choice < 200)
                result.append(QChar(kPalette[choice % kPaletteSize]));
            else if (choice < 240)
                result.append(QChar(static_cast<char16_t>(u'a' + choice % 26)));
            else
                result.append(QChar(static_cast<char16_t>(pair())));
        }
        return result;
    }

private:
    const std::uint8_t* at;
    const std::uint8_t* end;
};

} // namespace tamsorel::fuzz
