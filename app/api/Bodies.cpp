#include "api/Bodies.h"

#include "api/Api.h"
#include "api/Unpack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QStringDecoder>
#include <algorithm>

namespace tamsorel::bodies {
namespace {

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

} // namespace

ParseError answerTooLarge() {
    return ParseError(QStringLiteral("the answer is larger than %1 MB").arg(Api::kAnswerLimit / 1024 / 1024));
}

// The body as it was before it was packed, held to the same limit as a plain one. A body that
// cannot be unpacked fails as one the transport could not unpack.
QByteArray plainBody(const HttpResponse& response, QByteArray spare) {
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

} // namespace tamsorel::bodies
