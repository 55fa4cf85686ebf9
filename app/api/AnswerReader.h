#pragma once

// Inside the request layer only: one HTTP/1.1 answer read from a connection's bytes as they
// arrive, for the polls that go over connections of our own (see `PollChannel`). Strict where
// a lenient reading could be fooled (lengths, folded lines, sizes) and held to limits, since
// the bytes come from outside.

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>
#include <utility>

namespace tamsorel {

class AnswerReader {
public:
    enum class State {
        Head,
        Body,
        Done,
        // Not an HTTP/1.x answer this reader takes: the connection can carry nothing more.
        Broken,
        // The body is larger than the limit.
        TooLarge,
    };
    // A head (or the trailer of a chunked body) longer than this is refused.
    static constexpr qsizetype kLongestHead = qsizetype{64} * 1024;

    explicit AnswerReader(qint64 bodyLimit)
        : bodyLimit(bodyLimit) {}

    // Takes the next bytes of the connection and returns how many of them belong to this answer;
    // bytes after its end are left to the caller. Does nothing once the answer is done or failed.
    qsizetype feed(QByteArrayView bytes);
    // The connection was closed: an answer whose body runs until the close is done, any other
    // that is not done yet is broken.
    void closed();

    State state() const { return current; }
    bool isOver() const { return current != State::Head && current != State::Body; }
    // Whether any byte of an answer came.
    bool started() const { return sawBytes; }

    int status() const { return statusCode; }
    // The first value of a header, without the spaces around it; names in any case.
    QByteArray header(QByteArrayView name) const;
    // The body as it came (still packed when it was), with `unpack::kRoomAfterBody` spare
    // bytes after its end. Only once done.
    QByteArray takeBody() { return std::move(content); }
    // Once done: whether the connection may carry the next request.
    bool keepsConnection() const { return keepAlive; }

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    // A header line's name and value (without the spaces around it), where they stand in `head`.
    struct Field {
        qsizetype name = 0;
        qsizetype nameSize = 0;
        qsizetype value = 0;
        qsizetype valueSize = 0;
    };

    bool readHead();
    void startBody();
    // Calls `take` with each comma-separated item of the values of header `name`, trimmed, in
    // order; empty items are left out.
    template <typename Take> void forEachItem(QByteArrayView name, Take&& take) const;
    void readChunked(QByteArrayView bytes, qsizetype& used);
    bool takeLine(QByteArrayView bytes, qsizetype& used, QByteArray& line);
    bool append(QByteArrayView bytes);
    void finish();
    void fail(State why) { current = why; }

    const qint64 bodyLimit;
    State current = State::Head;
    bool sawBytes = false;
    QByteArray pending; // the head, or a chunk's size line or trailer, until its line ends
    int statusCode = 0;
    bool http10 = false;
    QByteArray head; // the last head read, which `fields` point into
    QVarLengthArray<Field, 16> fields;
    Framing framing = Framing::None;
    qint64 remaining = 0; // of the body with a length, or of the chunk being read
    ChunkStep chunkStep = ChunkStep::Size;
    qsizetype trailerBytes = 0;
    QByteArray content;
    bool keepAlive = false;
};

} // namespace tamsorel
