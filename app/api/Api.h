#pragma once

#include "api/HttpResponse.h"
#include "api/PickedFile.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace tamsorel {

class Attempt;

// Options of `Api::post`: sign-in is the only caller that leaves `auth` off.
struct PostOptions {
    bool auth = false;
    std::chrono::milliseconds timeout{45'000};
};

// The program's one door to the service: builds requests under the base URL, adds the
// standard headers and the bearer token, limits each attempt in time, repeats a request once
// when its failure looks transient, and turns answers into maps or errors. No instances.
class Api {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    // Starts one HTTP exchange whose replies belong to `attempt`, and yields the whole answer.
    using Request = std::function<QCoro::Task<HttpResponse>(Attempt& attempt)>;

    // Per-attempt limits by call site.
    static constexpr std::chrono::milliseconds kGetLimit{30'000};
    static constexpr std::chrono::milliseconds kPostLimit{45'000};
    static constexpr std::chrono::milliseconds kBulkLimit{120'000};
    static constexpr std::chrono::milliseconds kDeleteLimit{45'000};
    static constexpr std::chrono::milliseconds kReplyLimit{90'000};
    // Sending a form, until the response head arrives.
    static constexpr std::chrono::milliseconds kSendLimit{60'000};
    // The largest file a reply carries. The service states no upload limit; 100 MB keeps the one
    // copy held in memory while it uploads within reason, and the file is refused before it is
    // read.
    static constexpr qint64 kMaxReplyFileBytes = 100LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds kRetryDelay{500};
    // Reaching the service: the connection must be up and the request on its way in this time.
    static constexpr std::chrono::milliseconds kConnectLimit{45'000};
    // An idle kept-alive connection is closed after this long.
    static constexpr std::chrono::seconds kIdleConnectionLimit{30};
    // The largest answer read; the service's longest lists stay far below it.
    static constexpr qint64 kAnswerLimit = 64LL * 1024 * 1024;

    // The service address, handed in by the host at start (tests hand in their own server).
    static void setBaseUrl(const QString& baseUrl);
    static QString baseUrl();
    static QUrl url(const QString& path);

    static QCoro::Task<QJsonObject> get(QString path);
    static QCoro::Task<QJsonObject> post(QString path, QJsonObject body, PostOptions options = {});
    static QCoro::Task<QJsonObject> del(QString path);
    // Tells the service that `token` is done with. The token has already left the secret store
    // when the agent signs out, so it is handed in; the answer says nothing anyone waits for.
    static QCoro::Task<void> logout(QString token);

    // The bearer token lives in the secret store; a save or removal takes effect with the
    // next request.
    static QCoro::Task<std::optional<QString>> token();
    static QCoro::Task<void> saveToken(std::optional<QString> token);
    // A plain note in the preferences that a token was stored, so that a start can choose its
    // first screen without asking the keychain. It holds no secret; when it is wrong, the read
    // of the token corrects it. Without it, `token()` reads nothing and finds no token.
    static inline const QString kTokenStoredKey = QStringLiteral("token_stored");
    static bool tokenMayBeStored();
    // Start-up: reads of the token wait (a few seconds at most) until released, so that the
    // keychain is asked after the first frame rather than before it.
    static void holdTokenReads();
    static void releaseTokenReads();

    static QCoro::Task<Headers> headers(bool auth, bool json = true);
    static QCoro::Task<HttpResponse> withRetry(Request request, bool retry,
                                               std::chrono::milliseconds timeout);
    static bool isTransient(const std::exception& error);
    static QJsonObject decode(const HttpResponse& response);
    // `decode` for an answer as it arrives: a body that is large once unpacked is unpacked and
    // parsed on a worker thread, so that the window stays responsive while a long conversation
    // list is read.
    static QCoro::Task<QJsonObject> decodeAsync(HttpResponse response);
    static constexpr qsizetype kOffThreadBody = qsizetype{256} * 1024;
    static QNetworkAccessManager& client();
    // After the network came back or the machine woke, a read (GET) still waiting may wait on
    // a connection that is gone until its time limit; each one is given up at once, so that its
    // caller sees it fail and can ask again. Writes are left to finish or fail on their own.
    // The system's proxy is asked anew for the next requests.
    static void abortWaitingReads();

    // Uploads.
    static QCoro::Task<QJsonObject> replyMultipart(qint64 conversationId, QString text,
                                                   std::optional<PickedFile> file);
    static QCoro::Task<HttpResponse> sendOnce(qint64 conversationId, QString text,
                                              std::optional<PickedFile> file, Attempt& attempt);
    static QCoro::Task<PickedFile> ensureFileBytes(PickedFile file);
    static QCoro::Task<QJsonObject> uploadAvatarFile(QString path);
    static QString replyFileName(const QString& name);
    static QString avatarFileName(const QString& path);

    // Waits for one reply to finish and reads its whole body. With `headLimit`, the response
    // head must arrive within that time.
    static QCoro::Task<HttpResponse> exchange(QNetworkReply* reply,
                                              std::optional<std::chrono::milliseconds> headLimit = {});
    static QNetworkRequest request(const QString& path, const Headers& headers);
};

} // namespace tamsorel
