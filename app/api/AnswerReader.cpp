/*
 * Parses one HTTP answer from whatever pieces of bytes it is handed, keeping its place between
 * calls. feed() gathers head bytes in `pending` until the empty line, readHead() checks them and
 * records offsets into `head`, and startBody() picks the framing from those fields. Body bytes
 * then pass through append(), which holds `content` to the limit, either straight from feed() or
 * by way of readChunked(). finish() and fail() move the reader out of Head and Body, which stops
 * the reading loops. The caller has to report the connection's end with closed(), as some bodies
 * have no other end.
 */
#include "api/AnswerReader.h"

#include "api/Unpack.h"

#include <algorithm>

namespace tamsorel {
namespace {

// A chunk's size line: hex digits, perhaps extensions after ';'. Longer ones are refused.
constexpr qsizetype kLongestSizeLine = 1024;
// Hex digits of a chunk size: 15 of them hold any size below 2^60 without overflow.
constexpr qsizetype kSizeDigits = 15;
// Decimal digits of a Content-Length, for the same reason.
constexpr qsizetype kLengthDigits = 18;

// A space or tab is refused here, which is how readHead() turns away folded lines and a blank
// before the colon.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// all_of() is true for an empty range, so the emptiness test is what refuses a missing number.
bool isDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHexDigits(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Where the head ends (after its empty line) in `bytes`, looking from `from`, or -1.
qsizetype headEnd(const QByteArray& bytes, qsizetype from) {
    for (qsizetype i = std::max<qsizetype>(from, 0); i < bytes.size(); ++i) {
        if (bytes.at(i) != '\n')
            continue;
        if (i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            return i + 2;
        if (i + 2 < bytes.size() && bytes.at(i + 1) == '\r' && bytes.at(i + 2) == '\n')
            return i + 3;
    }
    return -1;
}

// Whitespace as QByteArray::trimmed() takes it; a head line holds no CR or LF.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// The result is a view into the same bytes, which readHead() relies on to turn its start into an
// offset.
QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

bool sameText(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

qsizetype AnswerReader::feed(QByteArrayView bytes) {
    qsizetype used = 0;
    if (!bytes.isEmpty())
        sawBytes = true;
    while (used < bytes.size() && !isOver()) {
        const QByteArrayView rest = bytes.sliced(used);
        if (current == State::Head) {
            const qsizetype before = pending.size();
            pending.append(rest);
            // The empty line may be split between calls, so the search steps back two bytes. With
            // 100 bytes held that end in LF CR, it starts at index 98; a new LF at index 100 gives
            // an end of 101, and one byte of this call is used.
            const qsizetype end = headEnd(pending, before - 2);
            if (end < 0) {
                used = bytes.size();
                if (pending.size() > kLongestHead)
                    fail(State::Broken);
                continue;
            }
            // A head can pass the limit and end within the same call, which the test above does
            // not see.
            if (end > kLongestHead) {
                fail(State::Broken);
                continue;
            }
            used += end - before;
            pending.truncate(end);
            if (!readHead())
                continue;
            pending.clear();
            // After an interim answer (100 Continue, 103 Early Hints) the answer itself follows.
            if (statusCode >= 200)
                startBody();
        } else if (framing == Framing::Chunked) {
            readChunked(bytes, used);
        } else {
            // Bytes past the length stay with the caller: with 10 remaining and 25 here, 10 are
            // taken.
            const qsizetype take = framing == Framing::Length
                                       ? static_cast<qsizetype>(std::min<qint64>(remaining, rest.size()))
                                       : rest.size();
            if (!append(rest.first(take)))
                continue;
            used += take;
            if (framing == Framing::Length) {
                remaining -= take;
                if (remaining == 0)
                    finish();
            }
        }
    }
    return used;
}

// An answer already done or failed keeps its state, so TooLarge does not turn into Broken.
void AnswerReader::closed() {
    if (current == State::Body && framing == Framing::UntilClose)
        finish();
    else if (!isOver())
        fail(State::Broken);
}

// An absent header and an empty one both give an empty array. The value is copied, so it outlives
// `head`.
QByteArray AnswerReader::header(QByteArrayView name) const {
    const QByteArrayView all(head);
    for (const Field& field : fields) {
        if (sameText(all.sliced(field.name, field.nameSize), name))
            return all.sliced(field.value, field.valueSize).toByteArray();
    }
    return {};
}

// The views given to `take` point into `head` and hold only until the next head is read. Repeated
// headers count as one list: the values "a" and "b, c" give a, b, c.
template <typename Take> void AnswerReader::forEachItem(QByteArrayView name, Take&& take) const {
    const QByteArrayView all(head);
    for (const Field& field : fields) {
        if (!sameText(all.sliced(field.name, field.nameSize), name))
            continue;
        QByteArrayView rest = all.sliced(field.value, field.valueSize);
        while (true) {
            const qsizetype comma = rest.indexOf(',');
            const QByteArrayView item = trimmed(comma < 0 ? rest : rest.first(comma));
            if (!item.isEmpty())
                take(item);
            if (comma < 0)
                break;
            rest = rest.sliced(comma + 1);
        }
    }
}

// The head is read where it stands: the program reads one every half second or so, almost all
// of them a 304 of a few lines, and none of it is copied but the values asked for.
bool AnswerReader::readHead() {
    // `fields` holds offsets into `head`, so the two are replaced together; after an interim
    // answer this drops that answer's fields.
    head = std::move(pending);
    pending = QByteArray();
    fields.clear();
    const QByteArrayView all(head);
    bool sawStatus = false;
    qsizetype at = 0;
    while (at < all.size()) {
        const qsizetype newline = all.indexOf('\n', at);
        const qsizetype lineEnd = newline < 0 ? all.size() : newline;
        const qsizetype lineStart = at;
        at = lineEnd + 1;
        QByteArrayView line = all.sliced(lineStart, lineEnd - lineStart);
        if (line.endsWith('\r'))
            line.chop(1);
        // The head ends with its empty line.
        if (line.isEmpty())
            break;
        if (!sawStatus) {
            sawStatus = true;
            const bool known = line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ");
            // The prefix is nine characters long, so the code stands at indexes 9 to 11, and min()
            // covers a line that ends sooner. "HTTP/1.1 304" passes without a reason text, while
            // "HTTP/1.1 3040" fails because index 12 is not a space.
            const QByteArrayView code =
                known ? line.sliced(9).first(std::min<qsizetype>(3, line.size() - 9)) : QByteArrayView();
            if (!known || code.size() != 3 || !isDigits(code) || (line.size() > 12 && line.at(12) != ' ')) {
                fail(State::Broken);
                return false;
            }
            statusCode = (code.at(0) - '0') * 100 + (code.at(1) - '0') * 10 + (code.at(2) - '0');
            http10 = line.startsWith("HTTP/1.0");
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A folded line, a line without a name, a stray CR: none of them is read.
        if (colon <= 0 || line.contains('\r') || line.contains('\0') ||
            !std::all_of(line.begin(), line.begin() + colon, isTokenChar)) {
            fail(State::Broken);
            return false;
        }
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        // The line starts with the name, so the colon's index is the name's size. An empty value
        // has size 0, and lineStart is simply an offset in range for it.
        fields.append(Field{.name = lineStart,
                            .nameSize = colon,
                            .value = value.isEmpty() ? lineStart : value.data() - all.data(),
                            .valueSize = value.size()});
    }
    // A 101 hands the connection over to another protocol, so no further HTTP answer would follow
    // it.
    if (!sawStatus || statusCode < 100 || statusCode > 599 || statusCode == 101) {
        fail(State::Broken);
        return false;
    }
    return true;
}

void AnswerReader::startBody() {
    current = State::Body;
    bool closeAsked = false;
    forEachItem("connection",
                [&closeAsked](QByteArrayView item) { closeAsked = closeAsked || sameText(item, "close"); });
    // The framing branches below can only turn this off, never back on.
    keepAlive = !http10 && !closeAsked;
    bool coded = false;
    QByteArrayView lastCoding;
    forEachItem("transfer-encoding", [&](QByteArrayView item) {
        coded = true;
        lastCoding = item;
    });
    const QByteArrayView all(head);
    // Looks for the header itself, because forEachItem() passes over an empty value and would make
    // it seem absent.
    const bool hasLength = std::any_of(fields.begin(), fields.end(), [all](const Field& field) {
        return sameText(all.sliced(field.name, field.nameSize), "content-length");
    });
    // These statuses carry no body whatever their headers say, so they are settled before any
    // framing header is read. A 304 with a Content-Length of 5000 would otherwise wait for bytes
    // that never come.
    if (statusCode == 204 || statusCode == 304) {
        framing = Framing::None;
        finish();
        return;
    }
    if (coded) {
        // A length beside a coding may have been meant to mislead: read by the coding and let the
        // connection go.
        if (hasLength)
            keepAlive = false;
        if (sameText(lastCoding, "chunked")) {
            framing = Framing::Chunked;
            chunkStep = ChunkStep::Size;
            return;
        }
        // With another coding last, nothing in the bytes marks the end, so only the close does.
        framing = Framing::UntilClose;
        keepAlive = false;
        return;
    }
    if (hasLength) {
        bool anyLength = false;
        bool agree = true;
        QByteArrayView first;
        forEachItem("content-length", [&](QByteArrayView length) {
            // Repeated lengths pass only as the same text: "5, 5" is read as 5, while "5, 05" is
            // refused.
            if (!anyLength)
                first = length;
            else
                agree = agree && sameText(length, first);
            anyLength = true;
        });
        // An empty length is no length either: reading to the close would take a cut body whole.
        if (!anyLength || !agree || !isDigits(first) || first.size() > kLengthDigits) {
            fail(State::Broken);
            return;
        }
        remaining = 0;
        for (const char digit : first)
            remaining = remaining * 10 + (digit - '0');
        // Tested before reserve(), so an announced size over the limit allocates nothing.
        if (remaining > bodyLimit) {
            fail(State::TooLarge);
            return;
        }
        framing = Framing::Length;
        content.reserve(static_cast<qsizetype>(remaining) + unpack::kRoomAfterBody);
        // feed() finishes a counted body only after taking bytes for it, so an empty one has to be
        // finished here.
        if (remaining == 0)
            finish();
        return;
    }
    framing = Framing::UntilClose;
    keepAlive = false;
}

// The lines "5;x=1", "hello", "0" and an empty one go through Size, Data, DataEnd, Size and
// Trailer, and leave a five-byte body. The step, `remaining` and `pending` outlast the call, so
// the next one resumes in mid-line or mid-chunk.
void AnswerReader::readChunked(QByteArrayView bytes, qsizetype& used) {
    QByteArray line;
    while (used < bytes.size() && current == State::Body) {
        switch (chunkStep) {
        case ChunkStep::Size: {
            if (!takeLine(bytes, used, line))
                break;
            const qsizetype extension = line.indexOf(';');
            const QByteArray digits = (extension < 0 ? line : line.first(extension)).trimmed();
            // Hex digits and nothing else: the number reader alone would take a sign, a "0x", or
            // stop at a NUL and call the size good.
            if (!isHexDigits(digits) || digits.size() > kSizeDigits) {
                fail(State::Broken);
                break;
            }
            const qint64 size = digits.toLongLong(nullptr, 16);
            // The chunk is judged by its announced size, before any of its data is taken.
            if (content.size() + size > bodyLimit) {
                fail(State::TooLarge);
                break;
            }
            remaining = size;
            chunkStep = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            break;
        }
        case ChunkStep::Data: {
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(remaining, bytes.size() - used));
            if (!append(bytes.sliced(used, take)))
                break;
            used += take;
            remaining -= take;
            if (remaining == 0)
                chunkStep = ChunkStep::DataEnd;
            break;
        }
        case ChunkStep::DataEnd:
            if (!takeLine(bytes, used, line))
                break;
            if (line.isEmpty())
                chunkStep = ChunkStep::Size;
            else
                fail(State::Broken);
            break;
        case ChunkStep::Trailer:
            if (!takeLine(bytes, used, line))
                break;
            // The 2 counts the line ending. takeLine() bounds a single line; this sum bounds a
            // trailer of many short ones.
            trailerBytes += line.size() + 2;
            if (trailerBytes > kLongestHead)
                fail(State::Broken);
            else if (line.isEmpty())
                finish();
            break;
        }
    }
}

// False means that the line is still incomplete or that it was too long. Callers just leave the
// step in both cases, and their loop ends because the bytes are used up or the state has changed.
bool AnswerReader::takeLine(QByteArrayView bytes, qsizetype& used, QByteArray& line) {
    const qsizetype newline = bytes.indexOf('\n', used);
    const qsizetype end = newline < 0 ? bytes.size() : newline;
    pending.append(bytes.sliced(used, end - used));
    used = newline < 0 ? bytes.size() : newline + 1;
    const qsizetype longest = chunkStep == ChunkStep::Trailer ? kLongestHead : kLongestSizeLine;
    // Tested even when no newline has come, so a line that never ends cannot grow `pending`
    // without bound.
    if (pending.size() > longest) {
        fail(State::Broken);
        return false;
    }
    if (newline < 0)
        return false;
    if (pending.endsWith('\r'))
        pending.chop(1);
    line = std::move(pending);
    pending.clear();
    return true;
}

// A piece that would pass the limit is dropped whole. A body that runs until the close announces
// no size, so this is its only check.
bool AnswerReader::append(QByteArrayView bytes) {
    if (content.size() + bytes.size() > bodyLimit) {
        fail(State::TooLarge);
        return false;
    }
    content.append(bytes);
    return true;
}

// A body with a length has this room reserved from the start; the others grew by appending and may
// lack it.
void AnswerReader::finish() {
    current = State::Done;
    if (content.capacity() < content.size() + unpack::kRoomAfterBody)
        content.reserve(content.size() + unpack::kRoomAfterBody);
}

} // namespace tamsorel
