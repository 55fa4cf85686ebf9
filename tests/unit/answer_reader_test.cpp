// The reader of one HTTP/1.1 answer from a connection's raw bytes. Every case is fed whole, byte
// by byte and cut in two at every place, since the bytes arrive in whatever pieces the network
// makes of them; each way has to end alike.
#include "api/AnswerReader.h"
#include "api/Unpack.h"

#include <QTest>

using namespace tamsorel;
using State = AnswerReader::State;

// Puts State into Qt's meta-type system, so that addColumn<State> and QFETCH can carry it through
// the data table. It stands outside any namespace because the macro specialises a template of
// Qt's, and before the first use of the column.
Q_DECLARE_METATYPE(tamsorel::AnswerReader::State)

namespace {

// Small enough for rows to meet it exactly: a length of 64 passes and 65 is too large, and chunks
// of 0x20 + 0x20 = 64 fit where 0x20 + 0x21 = 65 do not.
constexpr qint64 kLimit = 64;

const char* nameOf(State state) {
    switch (state) {
    case State::Head:
        return "Head";
    case State::Body:
        return "Body";
    case State::Done:
        return "Done";
    case State::Broken:
        return "Broken";
    case State::TooLarge:
        return "TooLarge";
    }
    return "?";
}

// What one way of feeding led to. `body` and `room` are filled in state Done alone and keep their
// defaults otherwise.
struct Outcome {
    State state = State::Head;
    int status = 0;
    QByteArray body;
    qsizetype room = 0; // free bytes after the body's end
    bool keeps = false;
    qsizetype consumed = 0;
    // Empty while the rules hold; a later breach overwrites an earlier one, so the last is
    // reported.
    QString fault; // a rule of `feed` that did not hold
};

// Feeds `wire` in pieces that end at `cuts` (ascending, inside the wire), then tells of the close.
Outcome run(const QByteArray& wire, const QList<qsizetype>& cuts, qint64 limit, bool close) {
    AnswerReader reader(limit);
    Outcome outcome;
    qsizetype from = 0;
    QList<qsizetype> ends = cuts;
    // The wire's end closes the last piece, so n cuts make n + 1 pieces: five bytes cut at {2} go
    // in as 0..2 and 2..5, and no cuts give one whole piece.
    ends.append(wire.size());
    for (const qsizetype end : ends) {
        const QByteArrayView piece = QByteArrayView(wire).sliced(from, end - from);
        // Asked before feeding, since this very piece may end the answer and may then rightly take
        // bytes; only the pieces after it must be refused.
        const bool wasOver = reader.isOver();
        const qsizetype used = reader.feed(piece);
        // The rules of `feed`: the count lies within the piece, a reader that is over takes
        // nothing, and bytes are left behind only when the answer is over.
        if (used < 0 || used > piece.size())
            outcome.fault = QStringLiteral("used %1 of %2 bytes").arg(used).arg(piece.size());
        else if (wasOver && used != 0)
            outcome.fault = QStringLiteral("took %1 bytes once over").arg(used);
        else if (used < piece.size() && !reader.isOver())
            outcome.fault = QStringLiteral("left bytes without being over");
        // Bytes left over are not fed again, as `from` moves to the cut and not by `used`. With
        // two pipelined answers of 40 and 41 bytes cut at 50, the first piece gives 40 and the
        // second 0, so the sum is the first answer's length.
        outcome.consumed += used;
        from = end;
    }
    // A close is told only to a reader still waiting. It is what completes a close-delimited body
    // and what breaks one whose length or last chunk is outstanding.
    if (close && !reader.isOver())
        reader.closed();
    outcome.state = reader.state();
    outcome.status = reader.status();
    outcome.keeps = reader.keepsConnection();
    if (outcome.state == State::Done) {
        outcome.body = reader.takeBody();
        // Spare capacity behind the last byte of the array as it was handed over; `answers` holds
        // it against unpack::kRoomAfterBody.
        outcome.room = outcome.body.data_ptr().freeSpaceAtEnd();
    }
    return outcome;
}

// Where the wire is cut: nowhere, after every byte, and at each single place (at a stride for
// the long ones, and at every place near their ends, where the limits are).
QList<std::pair<QString, QList<qsizetype>>> cutsOf(qsizetype size) {
    QList<std::pair<QString, QList<qsizetype>>> all;
    all.append({QStringLiteral("whole"), {}});
    QList<qsizetype> everyByte;
    // Starts at 1 and stops before `size`, so no piece is empty: size 3 gives {1, 2}, three pieces
    // of one byte.
    for (qsizetype at = 1; at < size; ++at)
        everyByte.append(at);
    all.append({QStringLiteral("byte by byte"), everyByte});
    for (qsizetype at = 1; at < size; ++at) {
        // Each cut feeds the whole wire again, so trying all places costs the square of its size.
        // A wire of 5000 bytes gets 130 single cuts instead of 4999: 63 at either end and four
        // more multiples of 997 between them.
        if (size <= 4096 || at % 997 == 0 || at < 64 || size - at < 64)
            all.append({QStringLiteral("cut at %1").arg(at), {at}});
    }
    return all;
}

QByteArray chunkedHead() {
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
}

// An answer whose head (up to and with its empty line) is exactly `size` bytes.
QByteArray headOfSize(qsizetype size) {
    // The start takes 35 bytes and the two line ends 4, so a size of 100 gets 61 filler bytes.
    // Sizes under 39 cannot be met. Status 204 has no body, so the answer is done where the head
    // ends.
    const QByteArray start = "HTTP/1.1 204 No Content\r\nX-Filler: ";
    return start + QByteArray(size - start.size() - 4, 'a') + "\r\n\r\n";
}

// A literal with NUL bytes in it, all of it.
template <qsizetype N> QByteArray withNul(const char (&text)[N]) {
    // N counts the literal's closing NUL, which is dropped. Building from a plain pointer would
    // stop at the first NUL inside the text.
    return QByteArray(text, N - 1);
}

// A complete answer to put behind another one. Its length and body differ from those before it, so
// reading past the first answer's end would show.
const QByteArray kNext = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nbye";

} // namespace

// QTest calls `answers` once for each row that `answers_data` makes, and `answers` puts the row's
// wire through `run` for each way of cutting it. The other slots feed a reader directly.
class AnswerReaderTest : public QObject {
    Q_OBJECT
private slots:
    void answers_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("close"); // the connection closes after the wire
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("status");         // unless broken
        QTest::addColumn<QByteArray>("body");    // once done
        QTest::addColumn<bool>("keeps");         // once done
        QTest::addColumn<qsizetype>("consumed"); // once done; -1: all of the wire

        const QByteArray hi = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
        // The defaults describe a good answer that takes the whole wire, so a row names just what
        // differs. Rows that need `close` have to spell out the arguments before it, even where a
        // broken answer leaves them unchecked.
        auto row = [](const char* name, const QByteArray& wire, State state, int status = 200,
                      const QByteArray& body = {}, bool keeps = true, qsizetype consumed = -1,
                      bool close = false) {
            // The values go in the order of the columns, not of the parameters: `close` is the
            // last parameter but the second column.
            QTest::newRow(name) << wire << close << state << status << body << keeps << consumed;
        };

        // Framing by length, and what follows the answer's end stays with the caller.
        row("content-length", hi, State::Done, 200, "hi");
        row("two pipelined answers", hi + kNext, State::Done, 200, "hi", true, hi.size());
        const QByteArray empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        row("content-length zero", empty + kNext, State::Done, 200, "", true, empty.size());
        row("content-length, then closed", hi, State::Done, 200, "hi", true, -1, true);
        row("agreeing lengths in a list", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nhi", State::Done,
            200, "hi");
        // Three body bytes satisfy either length, so it is the disagreement that breaks the answer
        // and not a lack of bytes.
        row("lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nhi!",
            State::Broken);
        row("lengths that differ in a list", "HTTP/1.1 200 OK\r\nContent-Length: 2, 3\r\n\r\nhi!",
            State::Broken);
        row("signed length", "HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nhi", State::Broken);
        row("negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nhi", State::Broken);
        row("length with letters", "HTTP/1.1 200 OK\r\nContent-Length: 2x\r\n\r\nhi", State::Broken);
        // Closed as well, so a reader that took the empty value for no length at all would end in
        // Done with "hi" as its body.
        row("empty length", "HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\nhi", State::Broken, 0, {}, false, -1,
            true);
        row("length past 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhi",
            State::Broken);
        // The wire ends with the head: the announced length alone decides, before any body byte
        // comes.
        row("length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n", State::TooLarge);
        // This number still fits in 64 bits, so it is judged against the limit; the one before it
        // cannot be read as a length and is Broken instead.
        row("huge length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999999999\r\n\r\n",
            State::TooLarge);
        row("length at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + QByteArray(64, 'x'),
            State::Done, 200, QByteArray(64, 'x'));
        row("closed mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", State::Broken, 200, {},
            false, -1, true);
        row("body still coming", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", State::Body);
        // The status stays 0 until the head is complete, even though its first line has come in
        // full.
        row("head still coming", "HTTP/1.1 200 OK\r\nContent-Le", State::Head, 0);
        row("closed mid-head", "HTTP/1.1 200 OK\r\nContent-Le", State::Broken, 0, {}, false, -1, true);

        // Chunked bodies.
        const QByteArray chunked =
            chunkedHead() + "5;name=value\r\nhello\r\n6 ; a=\"b;c\" ; d\r\n world\r\nA\r\n and more!\r\n"
                            "0;last\r\nX-Trailer: 1\r\nY: 2\r\n\r\n";
        // Sizes 5, 6 and A (10) add up to the 21 bytes of the body. The quoted ";" in an extension
        // must not upset the size line, and the trailers belong to the bytes taken.
        row("chunked with extensions and trailers", chunked + kNext, State::Done, 200,
            "hello world and more!", true, chunked.size());
        row("chunked, sizes in any case", chunkedHead() + "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n",
            State::Done, 200, "0123456789abcdefghijk");
        row("chunked named in any case",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", State::Done,
            200, "hi");
        // Fifteen hex digits are 60 bits and cannot overflow a signed 64-bit number. One digit
        // more is refused by count alone, though leading zeros keep the value at 2.
        row("chunk size of 15 digits", chunkedHead() + "000000000000002\r\nhi\r\n0\r\n\r\n", State::Done, 200,
            "hi");
        row("chunk size of 16 digits", chunkedHead() + "0000000000000002\r\nhi\r\n0\r\n\r\n", State::Broken);
        row("chunk size of 17 digits", chunkedHead() + "00000000000000002\r\nhi\r\n0\r\n\r\n", State::Broken);
        row("chunk size with 0x", chunkedHead() + "0x2\r\nhi\r\n0\r\n\r\n", State::Broken);
        row("chunk size with +", chunkedHead() + "+2\r\nhi\r\n0\r\n\r\n", State::Broken);
        row("chunk size with -", chunkedHead() + "-2\r\nhi\r\n0\r\n\r\n", State::Broken);
        row("chunk size not hex", chunkedHead() + "2g\r\nhi\r\n0\r\n\r\n", State::Broken);
        row("chunk size with NUL", chunkedHead() + withNul("2\0\r\nhi\r\n0\r\n\r\n"), State::Broken);
        row("empty chunk size", chunkedHead() + "\r\nhi\r\n0\r\n\r\n", State::Broken);
        row("chunk size line too long", chunkedHead() + "2;" + QByteArray(1100, 'x') + "\r\nhi\r\n0\r\n\r\n",
            State::Broken);
        row("chunk longer than its size", chunkedHead() + "2\r\nhi!\r\n0\r\n\r\n", State::Broken);
        // The second chunk is refused at its size line, 32 + 33 = 65, with none of its data on the
        // wire.
        row("chunks over the limit", chunkedHead() + "20\r\n" + QByteArray(32, 'x') + "\r\n21\r\n",
            State::TooLarge);
        row("chunks at the limit",
            chunkedHead() + "20\r\n" + QByteArray(32, 'x') + "\r\n20\r\n" + QByteArray(32, 'y') +
                "\r\n0\r\n\r\n",
            State::Done, 200, QByteArray(32, 'x') + QByteArray(32, 'y'));
        // Each trailer line is short; all of them together are too many.
        QByteArray trailer;
        // Each turn adds 103 bytes (11 + 90 + 2), so the trailer ends just past the longest head,
        // by 103 bytes at most.
        while (trailer.size() <= AnswerReader::kLongestHead)
            trailer += "X-Trailer: " + QByteArray(90, 'a') + "\r\n";
        row("trailer too long", chunkedHead() + "2\r\nhi\r\n0\r\n" + trailer + "\r\n", State::Broken);
        row("closed mid-chunk", chunkedHead() + "5\r\nhel", State::Broken, 200, {}, false, -1, true);
        // The end of a chunk is not the end of the body: without the chunk of size 0 a close means
        // a body cut short.
        row("closed before the last chunk", chunkedHead() + "2\r\nhi\r\n", State::Broken, 200, {}, false, -1,
            true);
        // Chunked wins over the length, which would have given "2\r\n" as the body. The two
        // contradict each other, so the connection is not kept.
        row("chunked and a length",
            "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
            "2\r\nhi\r\n0\r\n\r\n",
            State::Done, 200, "hi", false);
        // Chunked is not the last coding here, so the chunk syntax is handed over as plain body
        // bytes; in "gzip, Chunked" above it is last and is undone.
        row("a coding, not chunked, runs to the close",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n2\r\nhi", State::Done, 200, "2\r\nhi",
            false, -1, true);

        // Bodies that end with the connection.
        row("close-delimited", "HTTP/1.1 200 OK\r\n\r\nall of it", State::Done, 200, "all of it", false, -1,
            true);
        row("close-delimited, not closed yet", "HTTP/1.1 200 OK\r\n\r\nall of it", State::Body);
        row("close-delimited at the limit", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(64, 'x'), State::Done, 200,
            QByteArray(64, 'x'), false, -1, true);
        row("close-delimited over the limit", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(65, 'x'),
            State::TooLarge);

        // Answers without a body.
        const QByteArray notModified = "HTTP/1.1 304 Not Modified\r\nETag: \"7\"\r\n\r\n";
        row("304", notModified + kNext, State::Done, 304, "", true, notModified.size());
        const QByteArray notModifiedLength = "HTTP/1.1 304 Not Modified\r\nContent-Length: 120\r\n\r\n";
        // The length is over the limit of 64 and no such body follows. It has to count neither as
        // too large nor as bytes to wait for, or the next answer would be swallowed.
        row("304 with a length", notModifiedLength + kNext, State::Done, 304, "", true,
            notModifiedLength.size());
        const QByteArray noContent = "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n";
        row("204 with a length", noContent + kNext, State::Done, 204, "", true, noContent.size());

        // Interim answers come before the answer itself.
        row("100 and 103 first",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n" +
                hi,
            State::Done, 200, "hi");
        row("closed after an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", State::Broken, 0, {}, false,
            -1, true);
        // Unlike 100 and 103, this 1xx status is not skipped as an interim answer.
        row("101 refused", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", State::Broken);

        // Whether the connection is kept.
        row("HTTP/1.0 never kept", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nhi",
            State::Done, 200, "hi", false);
        row("close in a list, any case",
            "HTTP/1.1 200 OK\r\nConnection: Keep-Alive ,CLOSE\r\nContent-Length: 2\r\n\r\nhi", State::Done,
            200, "hi", false);
        row("close on a second line",
            "HTTP/1.1 200 OK\r\nConnection: upgrade\r\nconnection: Close\r\nContent-Length: 2\r\n\r\nhi",
            State::Done, 200, "hi", false);
        // "closed" begins with "close": the list's entries are compared whole, not by prefix.
        row("not quite close", "HTTP/1.1 200 OK\r\nConnection: closed\r\nContent-Length: 2\r\n\r\nhi",
            State::Done, 200, "hi", true);

        // Heads.
        const QByteArray lfOnly = "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi";
        row("LF-only line ends", lfOnly + kNext, State::Done, 200, "hi", true, lfOnly.size());
        row("LF-only chunked", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nhi\n0\n\n", State::Done,
            200, "hi");
        row("status without a reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nhi", State::Done, 200, "hi");
        row("head at the longest", headOfSize(AnswerReader::kLongestHead), State::Done, 204, "");
        row("head over the longest", headOfSize(AnswerReader::kLongestHead + 1), State::Broken);
        // No empty line ever comes, so the reader must give up by size alone instead of waiting in
        // Head.
        row("endless head", "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(AnswerReader::kLongestHead, 'a'),
            State::Broken);
        row("obs-fold", "HTTP/1.1 200 OK\r\nX-A: 1\r\n  more\r\nContent-Length: 2\r\n\r\nhi", State::Broken);
        row("line without a colon", "HTTP/1.1 200 OK\r\nBogus\r\nContent-Length: 2\r\n\r\nhi", State::Broken);
        row("space before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nhi", State::Broken);
        row("empty name", "HTTP/1.1 200 OK\r\n: 2\r\n\r\nhi", State::Broken);
        row("stray CR in a line", "HTTP/1.1 200 OK\r\nX-A: 1\rX-B: 2\r\nContent-Length: 2\r\n\r\nhi",
            State::Broken);
        row("NUL in a value", withNul("HTTP/1.1 200 OK\r\nX-A: \0\r\nContent-Length: 2\r\n\r\nhi"),
            State::Broken);
        row("HTTP/2", "HTTP/2 200\r\nContent-Length: 2\r\n\r\nhi", State::Broken);
        row("not HTTP", "ICY 200 OK\r\nContent-Length: 2\r\n\r\nhi", State::Broken);
        row("two-digit status", "HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nhi", State::Broken);
        row("four-digit status", "HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nhi", State::Broken);
        row("status past 599", "HTTP/1.1 600 Odd\r\nContent-Length: 2\r\n\r\nhi", State::Broken);
        row("empty line first", "\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", State::Broken);
    }

    void answers() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, close);
        QFETCH(State, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keeps);
        QFETCH(qsizetype, consumed);
        if (consumed < 0)
            consumed = wire.size();

        for (const auto& [how, cuts] : cutsOf(wire.size())) {
            const Outcome got = run(wire, cuts, kLimit, close);
            // Collects all that differs for one way of cutting, so a failure shows the whole
            // picture and not just its first symptom.
            QStringList wrong;
            if (!got.fault.isEmpty())
                wrong << got.fault;
            if (got.state != state)
                wrong << QStringLiteral("state %1, not %2").arg(nameOf(got.state), nameOf(state));
            // A broken answer may fail before or after its status is read, so its status is left
            // unchecked.
            if (state != State::Broken && got.status != status)
                wrong << QStringLiteral("status %1, not %2").arg(got.status).arg(status);
            if (state == State::Done) {
                if (got.body != body)
                    wrong << QStringLiteral("body \"%1\"").arg(QString::fromLatin1(got.body.left(80)));
                if (got.room < unpack::kRoomAfterBody)
                    wrong << QStringLiteral("only %1 bytes after the body").arg(got.room);
                if (got.keeps != keeps)
                    wrong << QStringLiteral("keeps the connection: %1").arg(got.keeps);
            }
            // A failed answer ends the connection, and what it took of the bytes matters no more.
            if (state != State::Broken && state != State::TooLarge && got.consumed != consumed)
                wrong << QStringLiteral("took %1 bytes, not %2").arg(got.consumed).arg(consumed);
            // Leaves the row at the first way of cutting that fails; `how` names it in the
            // message.
            QVERIFY2(wrong.isEmpty(),
                     qPrintable(how + QStringLiteral(": ") + wrong.join(QStringLiteral("; "))));
        }
    }

    void headers() {
        AnswerReader reader(kLimit);
        // The value of Content-Type has blanks and tabs on both sides, ETag has none after its
        // colon and comes twice in different case, and X-Empty has no value.
        const QByteArray wire = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                                "HTTP/1.1 200 OK\r\nContent-Type: \t text/plain; charset=utf-8 \t\r\n"
                                "ETag:\"1\"\r\netag: \"2\"\r\nX-Empty:\r\nContent-Length: 0\r\n\r\n";
        QCOMPARE(reader.feed(wire), wire.size());
        QCOMPARE(reader.state(), State::Done);
        QCOMPARE(reader.header("content-type"), "text/plain; charset=utf-8");
        QCOMPARE(reader.header("CONTENT-TYPE"), "text/plain; charset=utf-8");
        QCOMPARE(reader.header("Etag"), "\"1\""); // the first of two
        QCOMPARE(reader.header("x-empty"), "");
        QVERIFY(reader.header("x-missing").isEmpty());
        // The interim answer's headers are not the answer's.
        QVERIFY(reader.header("link").isEmpty());
    }

    // `started` tells a connection that closed without a single byte from one that broke off
    // mid-answer, as both end in Broken. An empty piece does not count as a start; one byte does.
    void nothingCame() {
        AnswerReader reader(kLimit);
        QCOMPARE(reader.feed({}), 0);
        QVERIFY(!reader.started());
        reader.closed();
        QCOMPARE(reader.state(), State::Broken);
        QVERIFY(!reader.started());

        AnswerReader some(kLimit);
        some.feed("H");
        QVERIFY(some.started());
    }
};

QTEST_GUILESS_MAIN(AnswerReaderTest)
#include "answer_reader_test.moc"
