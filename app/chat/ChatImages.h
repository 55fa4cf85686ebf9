#pragma once

#include "api/PickedFile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// What counts as a picture in a conversation, and where a stored media path lives.
namespace tamsorel::chat_images {

// An image extension at the end, optionally followed by a query ("photo.JPG?v=2").
bool isImageFileName(const QString& text);
// By `kind`, else `mime`, else the extension of `name`, else of `url`.
bool isImageAttachment(const QJsonObject& attachment);
// By the extension of the file's name.
bool isImagePickedFile(const PickedFile& file);
// A body that is a single http(s) link to a picture; unlike `isImageFileName` it does not take
// "heic", which browsers cannot show.
bool bodyLooksLikeImageUrl(const QString& body);

// The absolute address of a stored media reference: a path on the service ("/storage/x.png",
// "storage/x.png", "x.png") goes under the service address; every path segment ends up
// percent-encoded exactly once, whatever the uploader did to it. Blank gives "".
QString normalizeMediaUrl(const QString& text);

// A message being sent keeps its file's bytes with its attachment record until the service knows
// an address for it. JSON has no byte type, and a copy of the bytes as text would take twice
// their size again for every copy of the record: the record holds a key to one shared copy of
// the bytes, the same one the upload sends. `releaseLocalBytes` lets go of it once the record
// is gone. Read leniently too: a text whose characters are the bytes (Latin-1), and a list of
// integers. Safe to call from any thread.
QJsonValue localBytesValue(const QByteArray& bytes);
std::optional<QByteArray> localBytesOf(const QJsonValue& value);
void releaseLocalBytes(const QJsonValue& value);

} // namespace tamsorel::chat_images
