#include "api/Api.h"

#include "api/Attempt.h"
#include "api/Conditional.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/ListDecode.h"
#include "api/Records.h"
#include "api/SendOnce.h"
#include "api/Unpack.h"
#include "platform/NoCookies.h"
#include "platform/Timing.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <utility>

namespace tamsorel {
namespace {

QString& storedBaseUrl() {
    static QString baseUrl;
    return baseUrl;
}

// Texts whose presence in an error's text form marks it as worth one more try.
constexpr const char* kTransientTexts[] = {
    "semaphore",          "errno = 121", "errno=121",
    "timed out",          "timeout",     "connection reset",
    "connection abort",   "broken pipe", "network is unreachable",
    "failed host lookup",
};

// Runs one attempt and records its outcome on the attempt, so that the caller can stop
// waiting at its limit while the exchange winds down on its own.
QCoro::Task<void> runAttempt(Api::Request request, std::shared_ptr<Attempt> attempt) {
    try {
        attempt->response = co_await request(*attempt);
    } catch (...) {
        attempt->error = std::current_exception();
    }
    attempt->settle();
}

// One attempt under its time limit: the answer, or the attempt's error, or TimeoutError.
QCoro::Task<HttpResponse> limitedAttempt(Api::Request request, std::chrono::milliseconds limit) {
    auto attempt = std::make_shared<Attempt>();
    runAttempt(request, attempt);
    if (!attempt->isSettled()) {
        const auto settled = co_await qCoro(attempt.get(), &Attempt::settled, limit);
        if (!settled.has_value() && !attempt->isSettled()) {
            attempt->abandon();
            throw TimeoutError(limit);
        }
    }
    if (attempt->error)
        std::rethrow_exception(attempt->error);
    co_return std::move(*attempt->response);
}

// The charset parameter of a Content-Type, lowercased; empty when there is none.
QByteArray charsetOf(const QByteArray& contentType) {
    const QList<QByteArray> params = contentType.split(';');
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray param = params[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

ParseError answerTooLarge() {
    return ParseError(
        QStringLiteral("the answer is larger than %1 MB").arg(Api::kAnswerLimit / (1024 * 1024)));
}

// The body as it was before it was packed, held to the same limit as a plain one. A body that
// cannot be unpacked fails as one the transport could not unpack.
QByteArray plainBody(const HttpResponse& response, QByteArray spare = {}) {
    if (response.contentEncoding.isEmpty())
        return response.body;
    unpack::Result result =
        unpack::unpacked(response.body, response.contentEncoding, Api::kAnswerLimit, std::move(spare));
    const QString encoding = QString::fromLatin1(response.contentEncoding);
    switch (result.outcome) {
    case unpack::Outcome::Done:
        return std::move(result.body);
    case unpack::Outcome::TooLarge:
        throw answerTooLarge();
    case unpack::Outcome::UnknownEncoding:
        throw NetworkError(QNetworkReply::UnknownContentError,
                           QStringLiteral("Decompression failed: unsupported encoding \"%1\"").arg(encoding));
    case unpack::Outcome::Broken:
        break;
    }
    throw NetworkError(QNetworkReply::UnknownContentError,
                       QStringLiteral("Decompression failed: the %1 data is corrupt").arg(encoding));
}

// How large the body is once unpacked, as far as can be told without unpacking it.
qint64 plainSizeOf(const HttpResponse& response) {
    return response.contentEncoding.isEmpty() ? response.body.size()
                                              : unpack::expectedSize(response.body, response.contentEncoding);
}

// A plain body as UTF-8, read in the charset its Content-Type names: UTF-8 for JSON without a
// charset, Latin-1 for anything else without a known one.
QByteArray bodyAsUtf8(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty()) {
        const QByteArray mime = contentType.split(';').first().trimmed().toLower();
        charset = mime == "application/json" ? QByteArray("utf-8") : QByteArray("iso-8859-1");
    }
    if (charset == "utf-8" || charset == "utf8")
        return body; // the JSON parser itself rejects malformed UTF-8
    const auto encoding = QStringConverter::encodingForName(charset.constData());
    QStringDecoder decoder(encoding.value_or(QStringConverter::Latin1));
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw ParseError(QStringLiteral("the body is not valid %1").arg(QString::fromLatin1(charset)));
    return text.toUtf8();
}

// The whole body, with room after it for the list reader.
QByteArray readBody(QNetworkReply& reply) {
    constexpr qsizetype kRoom = unpack::kRoomAfterBody;
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return reply.readAll();
    QByteArray body;
    body.reserve(static_cast<qsizetype>(available) + kRoom);
    body.resize(static_cast<qsizetype>(available));
    const qint64 read = reply.read(body.data(), available);
    body.resize(static_cast<qsizetype>(std::max<qint64>(read, 0)));
    // Anything the reply still holds (it should hold nothing more).
    if (reply.bytesAvailable() > 0)
        body.append(reply.readAll());
    return body;
}

// Any JSON value, top-level scalars included.
QJsonValue parseJson(const QByteArray& utf8) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    // QJsonDocument holds only objects and arrays; a bare scalar is read as a one-element array.
    const QByteArray trimmed = utf8.trimmed();
    if (!trimmed.isEmpty() && !trimmed.startsWith('{') && !trimmed.startsWith('[')) {
        QJsonParseError wrappedError{};
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &wrappedError);
        if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().first();
    }
    throw ParseError(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
}

} // namespace

void Api::setBaseUrl(const QString& baseUrl) {
    storedBaseUrl() = baseUrl;
}

QString Api::baseUrl() {
    return storedBaseUrl();
}

QUrl Api::url(const QString& path) {
    return QUrl(storedBaseUrl() + path);
}

void Api::abortWaitingReads() {
    // Aborting finishes the replies at once, which may end attempts: the list is taken first.
    const QList<Attempt*> attempts = Attempt::running().values();
    for (Attempt* attempt : attempts) {
        if (!Attempt::running().contains(attempt))
            continue;
        const QList<QNetworkReply*> replies = attempt->findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies) {
            if (reply->operation() == QNetworkAccessManager::GetOperation && reply->isRunning())
                reply->abort();
        }
    }
}

QNetworkAccessManager& Api::client() {
    // Created on first use and kept for the life of the program; Qt opens at most six
    // connections per host and queues further requests inside.
    static QNetworkAccessManager* manager = [] {
        auto* created = new QNetworkAccessManager();
        NoCookies::install(*created);
        // Requests set their own policy too; this covers any that does not.
        created->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        return created;
    }();
    return *manager;
}

QNetworkRequest Api::request(const QString& path, const Headers& headers) {
    QNetworkRequest request(url(path));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                         static_cast<int>(kIdleConnectionLimit.count()));
    // The request carries the bearer token: a redirect may lead only back to the service
    // itself, never to another host or scheme that would receive the token.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Compressed answers are held to the same size limit as plain ones (see `exchange`), with
    // the same message, in place of the transport's own check of the packing ratio.
    request.setDecompressedSafetyCheckThreshold(-1);
    return request;
}

QCoro::Task<Api::Headers> Api::headers(bool auth, bool json) {
    Headers result{{"Accept", "application/json"}};
    if (json)
        result.emplaceBack("Content-Type", "application/json");
    if (auth) {
        const std::optional<QString> stored = co_await token();
        if (stored)
            result.emplaceBack("Authorization", "Bearer " + stored->toUtf8());
    }
    co_return result;
}

QCoro::Task<HttpResponse> Api::exchange(QNetworkReply* reply,
                                        std::optional<std::chrono::milliseconds> headLimit) {
    // A connection that cannot be made in time is a transport failure of its own, whatever
    // the limit of the whole attempt.
    bool connectTimedOut = false;
    QTimer connecting;
    connecting.setSingleShot(true);
    const auto connected = [&connecting] { connecting.stop(); };
    QObject::connect(reply, &QNetworkReply::requestSent, &connecting, connected);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &connecting, connected);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connecting, connected);
    QObject::connect(&connecting, &QTimer::timeout, reply, [reply, &connectTimedOut] {
        connectTimedOut = true;
        reply->abort();
    });
    connecting.start(Timing::scaled(kConnectLimit));

    // An answer larger than any the service sends is cut off instead of filling the memory.
    bool tooLarge = false;
    const auto checkSize = [reply, &tooLarge] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > kAnswerLimit ||
            (declared.isValid() && declared.toLongLong() > kAnswerLimit)) {
            tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connecting, checkSize);
    QObject::connect(reply, &QNetworkReply::readyRead, &connecting, checkSize);

    const auto headArrived = [reply] {
        return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    };
    if (headLimit && !headArrived()) {
        Latch head;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &head, &Latch::fire);
        QObject::connect(reply, &QNetworkReply::finished, &head, &Latch::fire);
        const auto fired = co_await qCoro(&head, &Latch::fired, *headLimit);
        if (!fired.has_value() && !headArrived()) {
            reply->abort();
            throw TimeoutError(*headLimit);
        }
    }
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();

    connecting.stop();
    if (connectTimedOut)
        throw NetworkError(QNetworkReply::TimeoutError, QStringLiteral("Connection timed out"));
    if (tooLarge)
        throw answerTooLarge();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        NetworkError error(reply->error(), reply->errorString());
        // An error status is an answer like any other. Everything else that went wrong is a
        // failure of the exchange, whatever head came with it: a connection that broke (even
        // after the head), a redirect that was refused or went round in circles, a body that
        // could not be unpacked.
        if (!status.isValid() || status.toInt() < 400 || error.isSocketFailure() ||
            reply->error() == QNetworkReply::OperationCanceledError)
            throw error;
    }
    HttpResponse response{status.toInt(), reply->rawHeader("Content-Type"), readBody(*reply)};
    // A request that names the encodings it takes itself gets the body as it came, still packed;
    // it is unpacked where it is decoded. Otherwise the transport has unpacked it already.
    if (reply->request().hasRawHeader("Accept-Encoding")) {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!unpack::isPlain(encoding))
            response.contentEncoding = encoding;
    }
    co_return response;
}

QCoro::Task<HttpResponse> Api::withRetry(Request request, bool retry, std::chrono::milliseconds timeout) {
    try {
        co_return co_await limitedAttempt(request, timeout);
    } catch (const std::exception& error) {
        if (!retry || !isTransient(error))
            throw;
    }
    // A precise timer: a coarse one may fire a few percent early.
    QTimer pause;
    pause.setTimerType(Qt::PreciseTimer);
    pause.setSingleShot(true);
    pause.start(Timing::scaled(kRetryDelay));
    co_await &pause;
    co_return co_await limitedAttempt(request, timeout);
}

bool Api::isTransient(const std::exception& error) {
    if (dynamic_cast<const TimeoutError*>(&error))
        return true;
    if (const auto* network = dynamic_cast<const NetworkError*>(&error);
        network && network->isSocketFailure())
        return true;
    const QString text = displayText(error).toLower();
    for (const char* fragment : kTransientTexts) {
        if (text.contains(QLatin1String(fragment)))
            return true;
    }
    return false;
}

namespace {

// The last few large answers that decoded to an object, other than conversation lists (those
// are remembered record by record, below). Polls bring the same answer again and again; an
// identical body is answered with the very same (shared) object, so a poll that brings nothing
// new costs a comparison of bytes, and later comparisons of the result are cheap too.
class DecodeMemo {
public:
    static constexpr qsizetype kMinBody = 4096;
    static constexpr int kEntries = 4;

    std::optional<QJsonObject> find(const HttpResponse& response) const {
        for (const Entry& entry : entries) {
            if (entry.body.size() == response.body.size() && entry.contentType == response.contentType &&
                entry.contentEncoding == response.contentEncoding && entry.body == response.body)
                return entry.object;
        }
        return std::nullopt;
    }

    void remember(const HttpResponse& response, const QJsonObject& object) {
        if (entries.size() == kEntries)
            entries.removeFirst();
        entries.append(Entry{response.body, response.contentType, response.contentEncoding, object});
    }

private:
    struct Entry {
        QByteArray body; // as it came, packed or not
        QByteArray contentType;
        QByteArray contentEncoding;
        QJsonObject object;
    };
    QList<Entry> entries;
};

DecodeMemo& decodeMemo() {
    static DecodeMemo memo;
    return memo;
}

// The records of the last conversation list, by the bytes each came from. A list where one
// conversation changed is a new body, but all other records are read from memory, so that
// they are the very same (shared) objects as before, everywhere they are kept. Read and
// replaced from any thread.
class RecordMemoHolder {
public:
    listdecode::RecordMemo get() const {
        const std::lock_guard lock(mutex);
        return memo;
    }
    void set(listdecode::RecordMemo next) {
        listdecode::RecordMemo previous;
        {
            const std::lock_guard lock(mutex);
            previous = std::exchange(memo, std::move(next));
            stillPolls = 0;
            // The last list's bytes, to unpack the next list into once nobody reads them.
            if (!previous.body.isSharedWith(memo.body))
                spare = std::exchange(previous.body, {});
        }
        // `previous` goes here, outside the lock.
    }
    QByteArray takeSpare() {
        const std::lock_guard lock(mutex);
        return std::exchange(spare, {});
    }

    // The last list came again. True exactly once after it has kept still for `kQuietPolls` in
    // a row: the buffer kept for the next change is given up then, so that a list that keeps
    // still for hours does not hold on to it.
    bool keptStill() {
        QByteArray dropped;
        const std::lock_guard lock(mutex);
        if (++stillPolls != kQuietPolls)
            return false;
        dropped = std::exchange(spare, {});
        return true;
    }

private:
    static constexpr int kQuietPolls = 10;

    mutable std::mutex mutex;
    listdecode::RecordMemo memo;
    QByteArray spare;
    int stillPolls = 0;
};

RecordMemoHolder& recordMemo() {
    static RecordMemoHolder memo;
    return memo;
}

// A plain UTF-8 body decoded: a successful answer's object, or the error an error answer says.
QJsonObject decodeUtf8(int status, QByteArray utf8) {
    if (utf8.isEmpty())
        utf8 = "{}";
    const QJsonValue value = parseJson(utf8);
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
    return decodeUtf8(response.status, bodyAsUtf8(plainBody(response), response.contentType));
}

bool isMemoised(const HttpResponse& response) {
    return response.status < 300 && plainSizeOf(response) >= DecodeMemo::kMinBody;
}

QThreadPool& decodeThread();

// Hands the pages that the allocator keeps free back to the system, on the decode thread. The
// lists decoded while conversations kept changing leave free memory behind in the allocator's
// heaps, which it returns only from their tops; once the inbox keeps still, it goes back too.
void giveBackFreeMemory() {
#if defined(__GLIBC__)
    decodeThread().start([] { malloc_trim(0); });
#endif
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
        giveBackFreeMemory();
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
            bodyAsUtf8(plainBody(response, recordMemo().takeSpare()), response.contentType);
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

// Large answers are decoded one at a time on a thread of their own, as they come one at a time:
// the list reader's buffers, sized by the longest list, and the unpacked bodies are then kept
// for one thread only, and given back when the thread ends after a while without work.
QThreadPool& decodeThread() {
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

// A 304 brought back the last conversation list: it kept still, as when its bytes come again.
void listKeptStill(const QJsonObject& answer) {
    if (recordMemo().get().answer == answer && recordMemo().keptStill())
        giveBackFreeMemory();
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
    if (plainSizeOf(response) < kOffThreadBody)
        co_return decode(response);
    if (isMemoised(response)) {
        if (std::optional<QJsonObject> known = decodeMemo().find(response))
            co_return *known;
        // The poll that brings nothing new: a comparison of bytes, without a trip to a worker.
        if (std::optional<QJsonObject> known = knownPackedList(response, recordMemo().get()))
            co_return *known;
    }
    const Decoded decoded =
        co_await QtConcurrent::run(&decodeThread(), [response] { return decodeWithRecords(response); });
    co_return answerOf(response, decoded);
}

QCoro::Task<QJsonObject> Api::get(QString path) {
    Headers sent = co_await headers(true, false);
    // Named here, the transport leaves the answer packed as it came: it is unpacked where it is
    // decoded, off the window's thread for a long list, and a list that came before in the
    // very same packed bytes is known without unpacking it.
    sent.emplaceBack("Accept-Encoding", "gzip");
    // A poll names the tag of the answer it has; a service with nothing new then sends no body.
    const bool polled = conditional::isPolled(path);
    const QString key = url(path).toString();
    const quint64 generation = conditional::tags().generation();
    QByteArray askedWith;
    if (polled) {
        if (const std::optional<conditional::Tags::Entry> known = conditional::tags().find(key)) {
            askedWith = known->tag;
            sent.emplaceBack("If-None-Match", askedWith);
        }
    }
    auto tag = std::make_shared<QByteArray>();
    const HttpResponse response = co_await withRetry(
        [path, sent, tag](Attempt& attempt) -> QCoro::Task<HttpResponse> {
            QNetworkReply* reply = client().get(request(path, sent));
            attempt.adopt(reply);
            HttpResponse answer = co_await exchange(reply);
            *tag = reply->rawHeader("ETag").trimmed();
            co_return answer;
        },
        true, Timing::scaled(kGetLimit));
    if (response.status == 304 && !askedWith.isEmpty()) {
        // Only the answer kept for the very tag that was named stands for it: after a sign-out
        // or once it made room for others, the 304 is a bad answer like any other (below).
        const std::optional<conditional::Tags::Entry> known = conditional::tags().find(key);
        if (known && known->tag == askedWith) {
            conditional::tags().remember(key, known->tag, known->answer);
            listKeptStill(known->answer);
            co_return known->answer;
        }
    }
    const QJsonObject answer = co_await decodeAsync(response);
    if (polled && conditional::tags().generation() == generation) {
        if (response.status == 200 && conditional::isEntityTag(*tag))
            conditional::tags().remember(key, *tag, answer);
        else
            conditional::tags().forget(key);
    }
    co_return answer;
}

QCoro::Task<QJsonObject> Api::post(QString path, QJsonObject body, PostOptions options) {
    const Headers sent = co_await headers(options.auth, true);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await withRetry(
        [path, sent, payload](Attempt& attempt) -> QCoro::Task<HttpResponse> {
            QNetworkRequest outgoing = request(path, sent);
            outgoing.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
            SendOnce* body = SendOnce::ofBytes(payload);
            QNetworkReply* reply = client().post(outgoing, body);
            body->setParent(reply);
            attempt.adopt(reply);
            co_return co_await exchange(reply);
        },
        true, Timing::scaled(options.timeout));
    co_return co_await decodeAsync(response);
}

QCoro::Task<QJsonObject> Api::del(QString path) {
    const Headers sent = co_await headers(true, true);
    const HttpResponse response = co_await withRetry(
        [path, sent](Attempt& attempt) -> QCoro::Task<HttpResponse> {
            QNetworkReply* reply = client().deleteResource(request(path, sent));
            attempt.adopt(reply);
            co_return co_await exchange(reply);
        },
        true, Timing::scaled(kDeleteLimit));
    co_return co_await decodeAsync(response);
}

QCoro::Task<void> Api::logout(QString token) {
    Headers sent = co_await headers(false, true);
    sent.emplaceBack("Authorization", "Bearer " + token.toUtf8());
    const QByteArray payload = QJsonDocument(QJsonObject{}).toJson(QJsonDocument::Compact);
    const QString path = endpoints::logout();
    co_await withRetry(
        [path, sent, payload](Attempt& attempt) -> QCoro::Task<HttpResponse> {
            QNetworkReply* reply = client().post(request(path, sent), payload);
            attempt.adopt(reply);
            co_return co_await exchange(reply);
        },
        true, Timing::scaled(kPostLimit));
}

} // namespace tamsorel
