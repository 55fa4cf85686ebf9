#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <utility>

namespace tamsorel::test {

// A real HTTP/1.1 server on a free loopback port. It records every request and answers each
// one as scripted: status, body, content type, a delay before the head or in the middle of the
// body, a dropped connection, or no answer at all. It lives on the test's own event loop.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        int delayBeforeHeadMs = 0;
        // Sends the first half of the body, waits, then the rest.
        int delayMidBodyMs = 0;
        // Closes the connection instead of answering.
        bool drop = false;
        // Sends the head and half of the body, then closes the connection.
        bool dropMidBody = false;
        // Keeps the connection open and never answers.
        bool noAnswer = false;
        // Sent as Content-Encoding; the body is sent as given (see `gzip`).
        QByteArray contentEncoding;
        // Sent as Location, for redirects.
        QByteArray location;
        // Further header lines, e.g. Location or Set-Cookie.
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Sends the head, then the body in pieces of this many bytes, one every
        // `trickleEveryMs`, until it is sent or the client goes away.
        qsizetype trickleBytes = 0;
        int trickleEveryMs = 0;
        // Sent as it is in place of the head and the body: an answer a server should not send.
        QByteArray raw;
    };

    struct Request {
        QByteArray method;
        QByteArray path;                       // with the query
        QHash<QByteArray, QByteArray> headers; // names lowercased
        QByteArray body;
        qint64 receivedAtMs = 0; // on a monotonic clock

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    };

    struct Part {
        QByteArray name;
        QByteArray fileName;
        bool hasFileName = false;
        QByteArray contentType;
        QByteArray data;
    };

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    QString baseUrl() const;
    quint16 port() const { return server.serverPort(); }

    // Answers for the coming requests, in order; once they are used up, `fallback` answers.
    void enqueue(const Reply& reply) { script.append(reply); }
    void setFallback(const Reply& reply) { fallback = reply; }
    // Takes precedence over the script when set.
    void setHandler(std::function<Reply(const Request&)> handler) { this->handler = std::move(handler); }

    const QList<Request>& requests() const { return received; }
    // Requests whose answer waits for its `delayBeforeHeadMs`: the client cannot have had a
    // byte of it yet.
    int answersDue() const { return waitingHeads; }
    void clearRequests() { received.clear(); }
    // Connections clients opened, closed ones included.
    int connectionsAccepted() const { return static_cast<int>(connections.size()); }

    static QList<Part> parseMultipart(const Request& request);
    // `data` compressed in the gzip format, in the zlib format, or as a bare deflate stream.
    enum class Wrap { Gzip, Zlib, Raw };
    static QByteArray deflate(const QByteArray& data, Wrap wrap);
    static QByteArray gzip(const QByteArray& data) { return deflate(data, Wrap::Gzip); }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool busy = false;
    };

    void onNewConnection();
    void onReadyRead(Connection* connection);
    bool takeRequest(Connection* connection, Request& request);
    void answer(Connection* connection, const Request& request);
    void send(Connection* connection, const Reply& reply);
    void trickle(Connection* connection, QByteArray rest, qsizetype bytes, int everyMs);

    QTcpServer server;
    QList<Reply> script;
    Reply fallback;
    std::function<Reply(const Request&)> handler;
    QList<Request> received;
    QList<Connection*> connections;
    int waitingHeads = 0;
};

} // namespace tamsorel::test
