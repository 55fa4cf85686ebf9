#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <zlib.h>

namespace tamsorel::test {
namespace {

qint64 monotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 422:
        return "Unprocessable Content";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent) {
    connect(&server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
    server.listen(QHostAddress::LocalHost, 0);
}

TestHttpServer::~TestHttpServer() {
    for (Connection* connection : connections) {
        if (connection->socket)
            connection->socket->abort();
        delete connection;
    }
}

QString TestHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

void TestHttpServer::onNewConnection() {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        auto* connection = new Connection{socket, {}, false};
        connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestHttpServer::onReadyRead(Connection* connection) {
    if (!connection->socket)
        return;
    connection->buffer += connection->socket->readAll();
    Request request;
    while (!connection->busy && takeRequest(connection, request))
        answer(connection, request);
}

bool TestHttpServer::takeRequest(Connection* connection, Request& request) {
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request = Request{};
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype bodyStart = headEnd + 4;
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (connection->buffer.size() - bodyStart < length)
        return false;
    request.body = connection->buffer.mid(bodyStart, length);
    connection->buffer.remove(0, bodyStart + length);
    request.receivedAtMs = monotonicMs();
    return true;
}

void TestHttpServer::answer(Connection* connection, const Request& request) {
    received.append(request);
    Reply reply = fallback;
    if (handler)
        reply = handler(request);
    else if (!script.isEmpty())
        reply = script.takeFirst();

    if (reply.noAnswer) {
        connection->busy = true;
        return;
    }
    if (reply.drop) {
        connection->socket->abort();
        return;
    }
    if (reply.delayBeforeHeadMs > 0) {
        connection->busy = true;
        ++waitingHeads;
        QTimer::singleShot(reply.delayBeforeHeadMs, this, [this, connection, reply] {
            --waitingHeads;
            if (connection->socket)
                send(connection, reply);
        });
        return;
    }
    send(connection, reply);
}

void TestHttpServer::send(Connection* connection, const Reply& reply) {
    QTcpSocket* socket = connection->socket;
    if (!reply.raw.isEmpty()) {
        socket->write(reply.raw);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.contentEncoding.isEmpty())
        head += "Content-Encoding: " + reply.contentEncoding + "\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    socket->write(head);

    if (reply.trickleBytes > 0) {
        connection->busy = true;
        trickle(connection, reply.body, reply.trickleBytes, reply.trickleEveryMs);
        return;
    }

    const qsizetype half = reply.body.size() / 2;
    if (reply.dropMidBody) {
        socket->write(reply.body.left(half));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    if (reply.delayMidBodyMs > 0) {
        connection->busy = true;
        socket->write(reply.body.left(half));
        socket->flush();
        QTimer::singleShot(reply.delayMidBodyMs, this, [this, connection, rest = reply.body.mid(half)] {
            if (!connection->socket)
                return;
            connection->socket->write(rest);
            connection->busy = false;
            onReadyRead(connection);
        });
        return;
    }
    socket->write(reply.body);
    connection->busy = false;
    if (!connection->buffer.isEmpty())
        QTimer::singleShot(0, this, [this, connection] { onReadyRead(connection); });
}

void TestHttpServer::trickle(Connection* connection, QByteArray rest, qsizetype bytes, int everyMs) {
    if (!connection->socket || connection->socket->state() != QAbstractSocket::ConnectedState)
        return;
    connection->socket->write(rest.left(bytes));
    connection->socket->flush();
    rest.remove(0, std::min(bytes, rest.size()));
    if (rest.isEmpty()) {
        connection->busy = false;
        return;
    }
    QTimer::singleShot(everyMs, this, [this, connection, rest, bytes, everyMs] {
        trickle(connection, rest, bytes, everyMs);
    });
}

QList<TestHttpServer::Part> TestHttpServer::parseMultipart(const Request& request) {
    const QByteArray contentType = request.header("content-type");
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;

    QList<Part> parts;
    qsizetype position = request.body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        if (request.body.mid(position, 2) == "--")
            break;
        position += 2; // CRLF after the delimiter
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, position);
        if (next < 0)
            break;
        const QByteArray chunk = request.body.mid(position, next - position);
        const qsizetype headEnd = chunk.indexOf("\r\n\r\n");
        Part part;
        for (const QByteArray& line : chunk.left(headEnd).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const QByteArray lower = trimmed.toLower();
            if (lower.startsWith("content-type:")) {
                part.contentType = trimmed.mid(13).trimmed();
            } else if (lower.startsWith("content-disposition:")) {
                for (const QByteArray& param : trimmed.mid(20).split(';')) {
                    const QByteArray p = param.trimmed();
                    auto unquote = [](const QByteArray& v) {
                        return v.startsWith('"') ? v.mid(1, v.size() - 2) : v;
                    };
                    if (p.startsWith("name="))
                        part.name = unquote(p.mid(5));
                    else if (p.startsWith("filename=")) {
                        part.fileName = unquote(p.mid(9));
                        part.hasFileName = true;
                    }
                }
            }
        }
        part.data = chunk.mid(headEnd + 4);
        parts.append(part);
        position = next + 2;
    }
    return parts;
}

} // namespace tamsorel::test

namespace tamsorel::test {

QByteArray TestHttpServer::deflate(const QByteArray& data, Wrap wrap) {
    z_stream stream{};
    const int windowBits = wrap == Wrap::Gzip ? 16 + MAX_WBITS : wrap == Wrap::Zlib ? MAX_WBITS : -MAX_WBITS;
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    ::deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace tamsorel::test
