#include "api/Api.h"
#include "api/Attempt.h"
#include "api/Bodies.h"
#include "api/Errors.h"
#include "api/PollChannel.h"
#include "api/Unpack.h"
#include "platform/CachedProxies.h"
#include "platform/NoCookies.h"
#include "platform/Timing.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

// Building the requests under the service's address, and carrying each one within the limits of
// the transport: time to connect, time for the head, size of the answer.

namespace tamsorel {
namespace {

QString& storedBaseUrl() {
    static QString baseUrl;
    return baseUrl;
}

// The shared client's proxy answers; set once the client is made.
CachedProxies*& keptProxies() {
    static CachedProxies* factory = nullptr;
    return factory;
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
    // A new network may want another proxy.
    if (CachedProxies* proxies = keptProxies())
        proxies->forgetAll();
    PollChannel::abortAll();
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
        keptProxies() = CachedProxies::install(*created);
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
        throw bodies::answerTooLarge();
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
    HttpResponse response{status.toInt(), reply->rawHeader("Content-Type"), bodies::readBody(*reply)};
    // A request that names the encodings it takes itself gets the body as it came, still packed;
    // it is unpacked where it is decoded. Otherwise the transport has unpacked it already.
    if (reply->request().hasRawHeader("Accept-Encoding")) {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!unpack::isPlain(encoding))
            response.contentEncoding = encoding;
    }
    co_return response;
}

} // namespace tamsorel
