#include "api/AnswerMemos.h"
#include "api/Api.h"
#include "api/Bodies.h"
#include "api/DecodeThread.h"
#include "api/Errors.h"
#include "api/ListDecode.h"
#include "api/Records.h"

#include <QCoroFuture>
#include <QJsonValue>
#include <QtConcurrent>
#include <exception>
#include <optional>

// Turning answers into objects or errors: small ones at once, large ones on the decode thread,
// and the same bytes again as the very same objects.

namespace tamsorel {
namespace {

using memos::decodeMemo;
using memos::DecodeMemo;
using memos::recordMemo;

// A plain UTF-8 body decoded: a successful answer's object, or the error an error answer says.
QJsonObject decodeUtf8(int status, QByteArray utf8) {
    if (utf8.isEmpty())
        utf8 = "{}";
    const QJsonValue value = bodies::parseJson(utf8);
    if (status < 400) {
        if (!value.isObject())
            throw ParseError(QStringLiteral("expected a JSON object"));
        return value.toObject();
    }
    const QJsonObject error = value.isObject() ? value.toObject() : QJsonObject();
    if (!records::isAbsent(error, QStringLiteral("message")))
        throw MessageError(records::textOf(error.value(QStringLiteral("message"))), status);
    throw MessageError(QStringLiteral("Request failed (%1)").arg(status), status);
}

// The decoding itself, without the memos: safe on any thread.
QJsonObject decodeAnew(const HttpResponse& response) {
    // A redirect that reached us was not followed (refused, or without a target): whatever
    // its body, it is not the answer that was asked for.
    if (response.status >= 300 && response.status < 400)
        throw MessageError(QStringLiteral("Request failed (%1)").arg(response.status));
    return decodeUtf8(response.status, bodies::bodyAsUtf8(bodies::plainBody(response), response.contentType));
}

bool isMemoised(const HttpResponse& response) {
    return response.status < 300 && bodies::plainSizeOf(response) >= DecodeMemo::kMinBody;
}

// The last list, when `response` brings its very packed bytes again: nothing to unpack.
std::optional<QJsonObject> knownPackedList(const HttpResponse& response,
                                           const listdecode::RecordMemo& known) {
    const HttpResponse& packed = known.packed;
    if (response.contentEncoding.isEmpty() || packed.contentEncoding != response.contentEncoding ||
        packed.status != response.status || packed.contentType != response.contentType ||
        packed.body.size() != response.body.size() || packed.body != response.body)
        return std::nullopt;
    if (recordMemo().keptStill())
        decodethread::giveBackFreeMemory();
    return known.answer;
}

struct Decoded {
    QJsonObject object;
    std::exception_ptr error;
    // The answer was a conversation list (remembered by its records, not whole).
    bool list = false;
};

// `decodeAnew`, with a conversation list read through the record memo: safe on any thread.
Decoded decodeWithRecords(const HttpResponse& response) {
    try {
        if (!isMemoised(response))
            return Decoded{decodeAnew(response), nullptr, false};
        const listdecode::RecordMemo known = recordMemo().get();
        if (std::optional<QJsonObject> same = knownPackedList(response, known))
            return Decoded{*same, nullptr, true};
        const HttpResponse packed = response.contentEncoding.isEmpty() ? HttpResponse{} : response;
        const QByteArray utf8 =
            bodies::bodyAsUtf8(bodies::plainBody(response, recordMemo().takeSpare()), response.contentType);
        if (!known.body.isNull() && utf8 == known.body) {
            if (!packed.contentEncoding.isEmpty()) {
                // Packed anew: the next answer is most likely packed the same way again.
                listdecode::RecordMemo next = known;
                next.packed = packed;
                recordMemo().set(std::move(next));
            }
            return Decoded{known.answer, nullptr, true};
        }
        if (std::optional<listdecode::ListAnswer> list = listdecode::decode(utf8, known)) {
            list->memo.packed = packed;
            recordMemo().set(std::move(list->memo));
            return Decoded{list->answer, nullptr, true};
        }
        return Decoded{decodeUtf8(response.status, utf8), nullptr, false};
    } catch (...) {
        return Decoded{{}, std::current_exception(), false};
    }
}

// The answer `decoded` from `response`: its error raised, or the answer, remembered whole for
// its bytes unless it was a conversation list (remembered by its records).
QJsonObject answerOf(const HttpResponse& response, const Decoded& decoded) {
    if (decoded.error)
        std::rethrow_exception(decoded.error);
    if (isMemoised(response) && !decoded.list)
        decodeMemo().remember(response, decoded.object);
    return decoded.object;
}
} // namespace

QJsonObject Api::decode(const HttpResponse& response) {
    const bool memoised = isMemoised(response);
    if (memoised) {
        if (std::optional<QJsonObject> known = decodeMemo().find(response))
            return *known;
    }
    return answerOf(response, decodeWithRecords(response));
}

QCoro::Task<QJsonObject> Api::decodeAsync(HttpResponse response) {
    if (bodies::plainSizeOf(response) < kOffThreadBody)
        co_return decode(response);
    if (isMemoised(response)) {
        if (std::optional<QJsonObject> known = decodeMemo().find(response))
            co_return *known;
        // The poll that brings nothing new: a comparison of bytes, without a trip to a worker.
        if (std::optional<QJsonObject> known = knownPackedList(response, recordMemo().get()))
            co_return *known;
    }
    const Decoded decoded = co_await QtConcurrent::run(&decodethread::decodeThread(),
                                                       [response] { return decodeWithRecords(response); });
    co_return answerOf(response, decoded);
}

} // namespace tamsorel
