#include "api/Api.h"

#include "api/AnswerMemos.h"
#include "api/Attempt.h"
#include "api/Conditional.h"
#include "api/Endpoints.h"
#include "api/PollChannel.h"
#include "api/SendOnce.h"
#include "platform/Timing.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

// The service's verbs: each request built with its headers, sent under its limit with one more
// try, and its answer decoded.

namespace tamsorel {

QCoro::Task<QJsonObject> Api::get(QString path) {
    Headers sent = co_await headers(true, false);
    // Named here, the transport leaves the answer packed as it came: it is unpacked where it is
    // decoded, off the window's thread for a long list, and a list that came before in the
    // very same packed bytes is known without unpacking it.
    sent.emplaceBack("Accept-Encoding", "gzip");
    // A poll names the tag of the answer it has; a service with nothing new then sends no body.
    const bool polled = conditional::isPolled(path);
    const QUrl address = url(path);
    const QString key = address.toString();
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
        [path, address, sent, tag, polled](Attempt& attempt) -> QCoro::Task<HttpResponse> {
            if (polled) {
                if (std::optional<PollChannel::Answer> kept =
                        co_await PollChannel::get(address, sent, attempt)) {
                    *tag = kept->entityTag;
                    co_return std::move(kept->response);
                }
            }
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
            memos::listKeptStill(known->answer);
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
