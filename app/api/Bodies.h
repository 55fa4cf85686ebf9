#pragma once

// Inside the request layer only: what an answer's body holds, as the decoder reads it. Bodies
// are unpacked within the size limit of any answer, turned into UTF-8 from the charset they
// name, and parsed as JSON.

#include "api/Errors.h"
#include "api/HttpResponse.h"

#include <QByteArray>
#include <QJsonValue>

class QNetworkReply;

namespace tamsorel::bodies {

// The error of an answer larger than `Api::kAnswerLimit`.
ParseError answerTooLarge();

// The body as it was before it was packed, held to the same limit as a plain one; `spare` is
// a buffer to unpack into. A body that cannot be unpacked fails as one the transport could not
// unpack.
QByteArray plainBody(const HttpResponse& response, QByteArray spare = {});

// How large the body is once unpacked, as far as can be told without unpacking it.
qint64 plainSizeOf(const HttpResponse& response);

// A plain body as UTF-8, read in the charset its Content-Type names: UTF-8 for JSON without a
// charset, Latin-1 for anything else without a known one.
QByteArray bodyAsUtf8(const QByteArray& body, const QByteArray& contentType);

// The whole body of a finished reply, with room after it for the list reader.
QByteArray readBody(QNetworkReply& reply);

// Any JSON value, top-level scalars included.
QJsonValue parseJson(const QByteArray& utf8);

} // namespace tamsorel::bodies
