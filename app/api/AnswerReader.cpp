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

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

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

// The comma-separated items of a header's values, trimmed and lowercased.
QList<QByteArray> items(const QList<std::pair<QByteArray, QByteArray>>& headers, QByteArrayView name) {
    QList<QByteArray> found;
    for (const auto& [key, value] : headers) {
        if (key != name)
            continue;
        for (const QByteArray& item : value.split(',')) {
            const QByteArray trimmed = item.trimmed().toLower();
            if (!trimmed.isEmpty())
                found.append(trimmed);
        }
    }
    return found;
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
            const qsizetype end = headEnd(pending, before - 2);
            if (end < 0) {
                used = bytes.size();
                if (pending.size() > kLongestHead)
                    fail(State::Broken);
                continue;
            }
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

void AnswerReader::closed() {
    if (current == State::Body && framing == Framing::UntilClose)
        finish();
    else if (!isOver())
        fail(State::Broken);
}

QByteArray AnswerReader::header(QByteArrayView name) const {
    const QByteArray wanted = name.toByteArray().toLower();
    for (const auto& [key, value] : headers) {
        if (key == wanted)
            return value;
    }
    return {};
}

bool AnswerReader::readHead() {
    QList<QByteArray> lines = pending.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // The head ends with its empty line.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        fail(State::Broken);
        return false;
    }
    const QByteArray& statusLine = lines.constFirst();
    const bool known = statusLine.startsWith("HTTP/1.1 ") || statusLine.startsWith("HTTP/1.0 ");
    const QByteArrayView code =
        known ? QByteArrayView(statusLine).sliced(9).first(std::min<qsizetype>(3, statusLine.size() - 9))
              : QByteArrayView();
    if (!known || code.size() != 3 || !isDigits(code) ||
        (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
        fail(State::Broken);
        return false;
    }
    statusCode = code.toByteArray().toInt();
    http10 = statusLine.startsWith("HTTP/1.0");
    headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // A folded line, a line without a name, a stray CR: none of them is read.
        if (colon <= 0 || line.contains('\r') || line.contains('\0') ||
            !std::all_of(line.begin(), line.begin() + colon, isTokenChar)) {
            fail(State::Broken);
            return false;
        }
        headers.append({line.first(colon).toLower(), line.sliced(colon + 1).trimmed()});
    }
    if (statusCode < 100 || statusCode > 599 || statusCode == 101) {
        fail(State::Broken);
        return false;
    }
    return true;
}

void AnswerReader::startBody() {
    current = State::Body;
    keepAlive = !http10 && !items(headers, "connection").contains("close");
    const QList<QByteArray> codings = items(headers, "transfer-encoding");
    const QList<QByteArray> lengths = items(headers, "content-length");
    const bool hasLength = std::any_of(headers.begin(), headers.end(),
                                       [](const auto& header) { return header.first == "content-length"; });
    if (statusCode == 204 || statusCode == 304) {
        framing = Framing::None;
        finish();
        return;
    }
    if (!codings.isEmpty()) {
        // A length beside a coding may have been meant to mislead: read by the coding and let the
        // connection go.
        if (hasLength)
            keepAlive = false;
        if (codings.constLast() == "chunked") {
            framing = Framing::Chunked;
            chunkStep = ChunkStep::Size;
            return;
        }
        framing = Framing::UntilClose;
        keepAlive = false;
        return;
    }
    if (hasLength) {
        // An empty length is no length either: reading to the close would take a cut body whole.
        if (lengths.isEmpty()) {
            fail(State::Broken);
            return;
        }
        const QByteArray& first = lengths.constFirst();
        const bool agree = std::all_of(lengths.begin(), lengths.end(),
                                       [&first](const QByteArray& length) { return length == first; });
        if (!agree || !isDigits(first) || first.size() > kLengthDigits) {
            fail(State::Broken);
            return;
        }
        remaining = first.toLongLong();
        if (remaining > bodyLimit) {
            fail(State::TooLarge);
            return;
        }
        framing = Framing::Length;
        content.reserve(static_cast<qsizetype>(remaining) + unpack::kRoomAfterBody);
        if (remaining == 0)
            finish();
        return;
    }
    framing = Framing::UntilClose;
    keepAlive = false;
}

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
            trailerBytes += line.size() + 2;
            if (trailerBytes > kLongestHead)
                fail(State::Broken);
            else if (line.isEmpty())
                finish();
            break;
        }
    }
}

bool AnswerReader::takeLine(QByteArrayView bytes, qsizetype& used, QByteArray& line) {
    const qsizetype newline = bytes.indexOf('\n', used);
    const qsizetype end = newline < 0 ? bytes.size() : newline;
    pending.append(bytes.sliced(used, end - used));
    used = newline < 0 ? bytes.size() : newline + 1;
    const qsizetype longest = chunkStep == ChunkStep::Trailer ? kLongestHead : kLongestSizeLine;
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

bool AnswerReader::append(QByteArrayView bytes) {
    if (content.size() + bytes.size() > bodyLimit) {
        fail(State::TooLarge);
        return false;
    }
    content.append(bytes);
    return true;
}

void AnswerReader::finish() {
    current = State::Done;
    if (content.capacity() < content.size() + unpack::kRoomAfterBody)
        content.reserve(content.size() + unpack::kRoomAfterBody);
}

} // namespace tamsorel
