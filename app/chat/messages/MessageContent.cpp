/*
 * Turns the JSON record of a message into the plain values that layout and painting use.
 * MessageContent::of() settles the sender, text and flags, then passes the attachment, or one made
 * up from a body that is a picture link, through AttachmentContent::of(), so both are classed by
 * the same rules.
 */
#include "chat/messages/MessageContent.h"

#include "api/Records.h"
#include "chat/ChatImages.h"

namespace tamsorel {

AttachmentContent AttachmentContent::of(const QJsonObject& attachment) {
    AttachmentContent content;
    content.name = records::textOf(attachment.value(QLatin1String("name")), QStringLiteral("file"));
    content.url = chat_images::normalizeMediaUrl(records::textOf(attachment.value(QLatin1String("url"))));
    content.localBytes =
        chat_images::localBytesOf(attachment.value(QLatin1String("_local_bytes"))).value_or(QByteArray());
    // The name is a second chance: a record not recognised as a picture still counts as one when
    // its file name does.
    const bool image =
        chat_images::isImageAttachment(attachment) || chat_images::isImageFileName(content.name);
    // Bytes win over the address, so a picture being sent needs no download. A picture with
    // neither falls to File.
    if (image && !content.localBytes.isEmpty())
        content.kind = Kind::LocalPicture;
    else if (image && !content.url.isEmpty())
        content.kind = Kind::UrlPicture;
    else
        content.kind = Kind::File;
    // A file that is not shown as a picture does not keep its contents here.
    if (content.kind != Kind::LocalPicture)
        content.localBytes.clear();
    return content;
}

MessageContent MessageContent::of(const QJsonObject& message) {
    MessageContent content;
    const QJsonValue senderValue = message.value(QLatin1String("sender_type"));
    const QString sender = senderValue.isString() ? senderValue.toString() : QString();
    // An unknown or missing sender stays Visitor, the default.
    if (sender == QLatin1String("agent"))
        content.sender = Sender::Agent;
    else if (sender == QLatin1String("system"))
        content.sender = Sender::System;
    const QString body = records::textOf(message.value(QLatin1String("body")));
    // System messages end here, without flags, avatar or attachment, whatever the record holds.
    if (content.sender == Sender::System) {
        content.text = body;
        return content;
    }
    // Compared with a JSON true, so a 1 or the string "true" does not count.
    content.failed = message.value(QLatin1String("_failed")) == QJsonValue(true);
    content.pending = message.value(QLatin1String("_pending")) == QJsonValue(true);
    if (content.sender == Sender::Agent && !records::isAbsent(message, QStringLiteral("user_avatar")))
        content.userAvatar = records::textOf(message.value(QLatin1String("user_avatar")));

    const std::optional<QJsonObject> attachment =
        records::objectOf(message.value(QLatin1String("attachment")));
    const bool bodyIsPicture = chat_images::bodyLooksLikeImageUrl(body);
    // A body that is only a picture link shows as the picture, unless a real attachment is there.
    if (!body.isEmpty() && (!bodyIsPicture || attachment))
        content.text = body;
    if (attachment) {
        content.attachment = AttachmentContent::of(*attachment);
    } else if (bodyIsPicture) {
        content.attachment = AttachmentContent::of(QJsonObject{
            {QStringLiteral("kind"), QStringLiteral("image")},
            {QStringLiteral("url"), body.trimmed()},
            {QStringLiteral("name"), QStringLiteral("image")},
        });
    }
    return content;
}

} // namespace tamsorel
