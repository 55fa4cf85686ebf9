// The two requests that carry files: a reply to a conversation and the agent's picture.
#include "api/Api.h"
#include "api/Attempt.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/SendOnce.h"
#include "platform/Timing.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QRegularExpression>
#include <QtConcurrent>
#include <memory>

namespace tamsorel {
namespace {

// A file name as it may stand inside a quoted Content-Disposition parameter.
QByteArray quotedFileName(const QString& name) {
    QByteArray bytes = name.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

QHttpPart filePart(const QByteArray& fieldName, const QString& fileName) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"" + fieldName + "\"; filename=\"" + quotedFileName(fileName) + "\"");
    part.setRawHeader("Content-Type", "application/octet-stream");
    return part;
}

struct ReadResult {
    QByteArray bytes;
    QString error;
};

ReadResult readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Cannot open file '%1': %2").arg(path, file.errorString())};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("Cannot read file '%1': %2").arg(path, file.errorString())};
    return {std::move(bytes), {}};
}

} // namespace

QString Api::replyFileName(const QString& name) {
    // Any white space, not only ASCII: screenshot names carry U+202F before "AM"/"PM".
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString result = name.isEmpty() ? QStringLiteral("upload.bin") : name;
    result.replace(whiteSpace, QStringLiteral("_"));
    if (!result.contains(QLatin1Char('.')))
        result += QStringLiteral(".bin");
    return result;
}

QString Api::avatarFileName(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1);
    return name.isEmpty() ? QStringLiteral("avatar.jpg") : name;
}

QCoro::Task<PickedFile> Api::ensureFileBytes(PickedFile file) {
    const auto refuseTooLarge = [](qint64 size) {
        if (size > kMaxReplyFileBytes)
            throw MessageError(
                QStringLiteral("This file is larger than 100 MB, the most a reply can carry."));
    };
    if (!file.bytes.isEmpty()) {
        refuseTooLarge(file.bytes.size());
        co_return file;
    }
    if (!file.path || file.path->isEmpty())
        throw MessageError(QStringLiteral("Could not read file for upload."));
    refuseTooLarge(QFileInfo(*file.path).size());
    // Off the UI thread: a large file must not freeze the window while it is read.
    const ReadResult read = co_await QtConcurrent::run(readWholeFile, *file.path);
    if (!read.error.isEmpty())
        throw FileError(read.error);
    if (read.bytes.isEmpty())
        throw MessageError(QStringLiteral("Empty file."));
    co_return PickedFile{file.name, read.bytes.size(), read.bytes, file.path};
}

QCoro::Task<HttpResponse> Api::sendOnce(qint64 conversationId, QString text, std::optional<PickedFile> file,
                                        Attempt& attempt) {
    // Only Accept and the token are ours; the form's Content-Type comes from the encoder.
    const Headers sent = co_await headers(true, false);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (!text.isEmpty()) {
        QHttpPart body;
        body.setRawHeader("Content-Disposition", "form-data; name=\"body\"");
        body.setBodyDevice(SendOnce::ofBytes(text.toUtf8(), form));
        form->append(body);
    }
    if (file) {
        QHttpPart part = filePart("file", replyFileName(file->name));
        part.setBodyDevice(SendOnce::ofBytes(file->bytes, form));
        form->append(part);
    }
    QNetworkReply* reply = client().post(request(endpoints::reply(conversationId), sent), form);
    form->setParent(reply);
    attempt.adopt(reply);
    co_return co_await exchange(reply, Timing::scaled(kSendLimit));
}

QCoro::Task<QJsonObject> Api::replyMultipart(qint64 conversationId, QString text,
                                             std::optional<PickedFile> file) {
    if (file)
        file = co_await ensureFileBytes(*file);
    // A reply with a file is never sent twice: the agent would see the file twice.
    const bool retry = !file.has_value();
    const HttpResponse response =
        co_await withRetry([conversationId, text,
                            file](Attempt& attempt) { return sendOnce(conversationId, text, file, attempt); },
                           retry, Timing::scaled(kReplyLimit));
    co_return co_await decodeAsync(response);
}

QCoro::Task<QJsonObject> Api::uploadAvatarFile(QString path) {
    auto picture = std::make_unique<QFile>(path);
    if (!picture->open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file '%1': %2").arg(path, picture->errorString()));
    const Headers sent = co_await headers(true, false);

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part = filePart("avatar", avatarFileName(path));
    // Streamed from disk; the encoder takes the length from the file's size.
    part.setBodyDevice(new SendOnce(picture.release(), form));
    form->append(part);

    Attempt attempt;
    QNetworkReply* reply = client().post(request(endpoints::meAvatar(), sent), form);
    form->setParent(reply);
    attempt.adopt(reply);
    const HttpResponse response = co_await exchange(reply, Timing::scaled(kSendLimit));
    co_return co_await decodeAsync(response);
}

} // namespace tamsorel
