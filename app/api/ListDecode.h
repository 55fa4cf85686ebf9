#pragma once

// Inside the request layer only: decoding a conversation list answer record by record.

#include "api/HttpResponse.h"
#include "api/SameRecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace tamsorel::listdecode {

// Where an element is in a body.
struct Span {
    qsizetype at = 0;
    qsizetype size = 0;
};

// The last list answer: its bytes, where each element is in them, the records decoded from
// them (in the same order), and the whole answer. Copies share everything; a copy is safe to
// read on any thread.
struct RecordMemo {
    QByteArray body;
    QList<Span> spans;
    QJsonArray records;
    // What tells `records` apart (`records::keysOf`).
    QList<records::Key> keys;
    QJsonObject answer;
    // The answer as it came, when it came packed: the very same packed bytes again are the
    // same answer, without unpacking them. Set by the request layer.
    HttpResponse packed;
};

struct ListAnswer {
    QJsonObject answer;
    RecordMemo memo;
};

// Decodes `utf8`, a successful answer whose top level is an object with one `conversations`
// list of objects, taking every record whose bytes `known` has seen from there. The new memo
// holds the records of this answer only. Empty when the body has another shape or anything in
// it is malformed: the caller then reads it whole, with the whole reader's errors.
std::optional<ListAnswer> decode(const QByteArray& utf8, const RecordMemo& known);

} // namespace tamsorel::listdecode
