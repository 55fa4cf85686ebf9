#include "api/PollChannel.h"

#include "api/AnswerReader.h"
#include "api/Attempt.h"
#include "api/Bodies.h"
#include "api/Errors.h"
#include "api/Unpack.h"
#include "platform/SocketSend.h"
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <array>
#include <coroutine>
#include <memory>
#include <utility>

namespace tamsorel {
namespace {

// What an exchange waits for, awaited with `co_await`. The exchange goes on right inside
// `fire`, as a slot connected to the socket's signal would, not a turn of the event loop later:
// that turn would cost every poll one more round of the event loop. A fire while the exchange
// runs is kept for its next wait.
class Wakeup {
public:
    void fire() {
        if (std::coroutine_handle<> caller = std::exchange(waiting, {}))
            caller.resume();
        else
            pending = true;
    }

    bool await_ready() noexcept { return std::exchange(pending, false); }
    void await_suspend(std::coroutine_handle<> caller) noexcept { waiting = caller; }
    void await_resume() const noexcept {}

private:
    std::coroutine_handle<> waiting;
    bool pending = false;
};

// One kept-alive connection to the service.
class Connection final : public QObject {
    Q_OBJECT
public:
    Connection(QString origin, bool encrypted)
        : origin(std::move(origin))
        , encrypted(encrypted) {
        if (encrypted) {
            auto* secure = new QSslSocket(this);
            // One request after the other on this connection: HTTP/2 brings nothing here.
            QSslConfiguration configuration = secure->sslConfiguration();
            configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
            secure->setSslConfiguration(configuration);
            socket = secure;
        } else {
            socket = new QTcpSocket(this);
        }
        // The system named no proxy for the service (see `takes`); the socket must not ask again.
        socket->setProxy(QNetworkProxy::NoProxy);
        idle.setSingleShot(true);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError) {
                failed = true;
                failure = error;
            }
            changed();
        });
        // The request leaves once the connection is up (with TLS, once it is encrypted).
        if (encrypted)
            connect(static_cast<QSslSocket*>(socket), &QSslSocket::encrypted, this,
                    [this] { established = true; });
        else
            connect(socket, &QAbstractSocket::connected, this, [this] { established = true; });
        connect(socket, &QAbstractSocket::readyRead, this, &Connection::changed);
        connect(socket, &QAbstractSocket::disconnected, this, &Connection::changed);
    }

    const QString origin;
    const bool encrypted;
    QAbstractSocket* socket = nullptr;
    QTimer idle;
    bool busy = false;
    // It carried an answer before: a failure before the next answer's first byte may only mean
    // that the service closed it meanwhile.
    bool reused = false;
    bool established = false;
    bool failed = false;
    QAbstractSocket::SocketError failure = QAbstractSocket::UnknownSocketError;
    bool interrupted = false;
    // When it was last handed back, idle.
    QElapsedTimer sinceUsed;
    // The exchange under way, if any.
    Wakeup* waiter = nullptr;

    // Something the exchange under way waits for may have happened.
    void changed() {
        if (waiter)
            waiter->fire();
    }
};

struct Channel {
    bool enabled = true;
    QList<Connection*> connections;
    QCoreApplication* hookedTo = nullptr;
};

// Never destroyed: a request may still wait on a connection when the program ends, and its
// frame is held only through the connection (as the shared client's waiting replies are held
// through the client).
Channel& channel() {
    static auto* state = new Channel;
    return *state;
}

void drop(Connection* connection) {
    Channel& state = channel();
    state.connections.removeOne(connection);
    connection->socket->abort();
    connection->deleteLater();
}

// When the program closes, idle connections go; one that carries a request stays with the
// request that waits on it.
void closeIdle() {
    Channel& state = channel();
    const QList<Connection*> connections = state.connections;
    for (Connection* connection : connections) {
        if (!connection->busy) {
            state.connections.removeOne(connection);
            delete connection;
        }
    }
    state.hookedTo = nullptr;
}

QString originOf(const QUrl& url) {
    return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':') +
           QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

Connection* open(const QUrl& url, const QString& origin) {
    Channel& state = channel();
    if (state.hookedTo != QCoreApplication::instance()) {
        qAddPostRoutine(closeIdle);
        state.hookedTo = QCoreApplication::instance();
    }
    const bool encrypted = url.scheme() == QLatin1String("https");
    auto* connection = new Connection(origin, encrypted);
    state.connections.append(connection);
    // The idle timer is not started and stopped with every poll: once it runs out, the
    // connection goes only when it has been idle that long, and it is started again otherwise.
    QObject::connect(&connection->idle, &QTimer::timeout, connection, [connection] {
        if (connection->busy)
            return;
        const qint64 left =
            Timing::scaled(Api::kIdleConnectionLimit).count() - connection->sinceUsed.elapsed();
        if (left > 0)
            connection->idle.start(static_cast<int>(left));
        else
            drop(connection);
    });
    // The service may close a connection while it waits for the next poll.
    QObject::connect(connection->socket, &QAbstractSocket::disconnected, connection, [connection] {
        if (!connection->busy)
            drop(connection);
    });
    const auto port = static_cast<quint16>(url.port(encrypted ? 443 : 80));
    if (encrypted)
        static_cast<QSslSocket*>(connection->socket)->connectToHostEncrypted(url.host(), port);
    else
        connection->socket->connectToHost(url.host(), port);
    return connection;
}

// An idle connection to `origin`, or a new one while there is room, or nothing.
Connection* take(const QUrl& url, const QString& origin) {
    int toOrigin = 0;
    for (Connection* connection : std::as_const(channel().connections)) {
        if (connection->origin != origin)
            continue;
        ++toOrigin;
        if (!connection->busy && connection->socket->state() == QAbstractSocket::ConnectedState) {
            connection->busy = true;
            return connection;
        }
    }
    if (toOrigin >= PollChannel::kConnectionsPerOrigin)
        return nullptr;
    Connection* connection = open(url, origin);
    connection->busy = true;
    return connection;
}

void release(Connection* connection, bool keep) {
    connection->busy = false;
    if (!keep || connection->failed || connection->interrupted ||
        connection->socket->state() != QAbstractSocket::ConnectedState) {
        drop(connection);
        return;
    }
    connection->reused = true;
    connection->sinceUsed.start();
    if (!connection->idle.isActive())
        connection->idle.start(Timing::scaled(Api::kIdleConnectionLimit));
}

QByteArray requestBytes(const QUrl& url, const Api::Headers& headers) {
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool encrypted = url.scheme() == QLatin1String("https");
    if (url.port() != -1 && url.port() != (encrypted ? 443 : 80))
        host += ':' + QByteArray::number(url.port());
    QByteArray bytes = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    // As the shared client sends them, so that the service sees one kind of request.
    bytes += "Connection: Keep-Alive\r\nAccept-Language: en-US,*\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    return bytes;
}

bool isFieldText(const QByteArray& text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

constexpr qsizetype kReadPiece = qsizetype{16} * 1024;

enum class Outcome {
    Answered,
    // A kept connection the service had closed: nothing was read.
    Stale,
    // No connection could be made: the request never left.
    Unreached,
    // The answer is not one this reader takes.
    Unread,
    // The connection closed or failed once the request had left.
    Lost,
    Canceled,
    TooLarge,
};

// Feeds `reader` what the socket holds, in pieces read where they are fed from, not into a new
// array for every answer. A plain function, so that the piece is on the stack and not in the
// frame of the exchange, which is made anew for every poll.
void readAvailable(Connection& connection, AnswerReader& reader) {
    while (connection.socket->bytesAvailable() > 0) {
        std::array<char, kReadPiece> piece;
        const qint64 got = connection.socket->read(piece.data(), kReadPiece);
        if (got <= 0)
            return;
        // Bytes after the end of the answer: the connection is out of step, and goes.
        if (reader.feed(QByteArrayView(piece.data(), static_cast<qsizetype>(got))) < got) {
            connection.failed = true;
            return;
        }
    }
}

// One request and its answer on `connection`, which is busy meanwhile.
QCoro::Task<Outcome> exchange(Connection* connection, QByteArray request, Attempt& attempt,
                              AnswerReader& reader) {
    Wakeup wake;
    connection->waiter = &wake;
    // Given up from outside (a time limit, a new network): the exchange ends after the one who
    // gave it up is done, as a reply of the shared client reports its abort.
    attempt.setOnAbandon(
        [connection] { QMetaObject::invokeMethod(connection, &Connection::changed, Qt::QueuedConnection); });
    struct Unhook {
        Connection* connection;
        Attempt& attempt;
        ~Unhook() {
            connection->waiter = nullptr;
            attempt.setOnAbandon({});
        }
    } unhook{connection, attempt};
    connection->failed = false;
    // A request on a plain connection that is up leaves at once; what is left (with TLS, all of
    // it) is written as usual. A socket still connecting keeps it until it is up (and, with TLS,
    // until the handshake is done).
    const qsizetype sent =
        connection->encrypted || !connection->established ? 0 : sendNow(*connection->socket, request);
    if (sent < request.size()) {
        connection->socket->write(request.constData() + sent, request.size() - sent);
        // On a connection that is up, the request leaves now, not in one more turn of the event
        // loop for every poll.
        if (connection->established)
            connection->socket->flush();
    }
    while (true) {
        if (connection->interrupted || attempt.isAbandoned())
            co_return Outcome::Canceled;
        readAvailable(*connection, reader);
        if (reader.isOver())
            break;
        if (connection->failed || connection->socket->state() == QAbstractSocket::UnconnectedState) {
            if (!connection->failed)
                reader.closed();
            if (reader.state() == AnswerReader::State::Done)
                break;
            if (!connection->established)
                co_return Outcome::Unreached;
            co_return connection->reused && !reader.started() ? Outcome::Stale : Outcome::Lost;
        }
        co_await wake;
    }
    switch (reader.state()) {
    case AnswerReader::State::Done:
        co_return Outcome::Answered;
    case AnswerReader::State::TooLarge:
        co_return Outcome::TooLarge;
    default:
        co_return Outcome::Unread;
    }
}

// The failure of a connection that broke once the request had left, as the shared client
// names it.
NetworkError lost(const Connection& connection) {
    if (!connection.failed)
        return {QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed")};
    if (connection.failure == QAbstractSocket::SocketTimeoutError)
        return {QNetworkReply::TimeoutError, connection.socket->errorString()};
    return {QNetworkReply::UnknownNetworkError, connection.socket->errorString()};
}

} // namespace

bool PollChannel::takes(const QUrl& url, const QNetworkProxy& proxy, const Api::Headers& headers) {
    const QString scheme = url.scheme();
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return false;
    const bool direct = proxy.type() == QNetworkProxy::NoProxy ||
                        (proxy.type() == QNetworkProxy::DefaultProxy &&
                         QNetworkProxy::applicationProxy().type() == QNetworkProxy::NoProxy);
    if (!direct)
        return false;
    for (const auto& [name, value] : headers) {
        if (name.isEmpty() || !isFieldText(name) || name.contains(':') || !isFieldText(value))
            return false;
    }
    return true;
}

QCoro::Task<std::optional<PollChannel::Answer>> PollChannel::get(QUrl url, Api::Headers headers,
                                                                 Attempt& attempt) {
    Channel& state = channel();
    if (!state.enabled || !QCoreApplication::instance())
        co_return std::nullopt;
    QNetworkAccessManager& client = Api::client();
    QNetworkProxy proxy = client.proxy();
    if (QNetworkProxyFactory* factory = client.proxyFactory()) {
        const QList<QNetworkProxy> proxies = factory->queryProxy(QNetworkProxyQuery(url));
        proxy = proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::DefaultProxy) : proxies.constFirst();
    }
    if (!takes(url, proxy, headers))
        co_return std::nullopt;
    const QString origin = originOf(url);
    const QByteArray request = requestBytes(url, headers);
    // A kept connection the service closed meanwhile fails before a byte of the answer; the
    // request then goes once more, on a new connection.
    for (int round = 0; round < 2; ++round) {
        if (attempt.isAbandoned())
            throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        Connection* connection = take(url, origin);
        if (!connection)
            co_return std::nullopt;
        AnswerReader reader(Api::kAnswerLimit);
        const Outcome outcome = co_await exchange(connection, request, attempt, reader);
        switch (outcome) {
        case Outcome::Answered: {
            const int status = reader.status();
            // Redirects are the shared client's, with its rule of where the token may go.
            const bool redirect = status >= 300 && status < 400 && status != 304;
            release(connection, reader.keepsConnection() && !redirect);
            if (redirect)
                co_return std::nullopt;
            Answer answer;
            answer.response.status = status;
            answer.response.contentType = reader.header("content-type");
            answer.response.body = reader.takeBody();
            // Polls name the encodings they take: the body stays packed as it came.
            const QByteArray encoding = reader.header("content-encoding").toLower();
            if (!unpack::isPlain(encoding))
                answer.response.contentEncoding = encoding;
            answer.entityTag = reader.header("etag");
            co_return answer;
        }
        case Outcome::Stale:
            drop(connection);
            continue;
        case Outcome::Lost: {
            const NetworkError error = lost(*connection);
            drop(connection);
            throw error;
        }
        case Outcome::TooLarge:
            drop(connection);
            throw bodies::answerTooLarge();
        case Outcome::Canceled:
            drop(connection);
            throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        case Outcome::Unreached:
        case Outcome::Unread:
            // The shared client tries for itself and gives its own answer or error.
            drop(connection);
            co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

void PollChannel::abortAll() {
    const QList<Connection*> connections = channel().connections;
    for (Connection* connection : connections) {
        if (connection->busy) {
            connection->interrupted = true;
            // Its exchange ends once the caller is done, so that nothing it starts meanwhile
            // runs on a connection of before.
            QMetaObject::invokeMethod(connection, &Connection::changed, Qt::QueuedConnection);
        } else {
            drop(connection);
        }
    }
}

void PollChannel::setEnabled(bool on) {
    channel().enabled = on;
    if (!on)
        abortAll();
}

bool PollChannel::isEnabled() {
    return channel().enabled;
}

int PollChannel::openConnections() {
    return static_cast<int>(channel().connections.size());
}

} // namespace tamsorel

#include "PollChannel.moc"
