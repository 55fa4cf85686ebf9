#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tamsorel {

// How one attachment record is shown, decided once from the record.
struct AttachmentContent {
    enum class Kind : quint8 {
        LocalPicture, // a picture from the bytes of a file being sent
        UrlPicture,   // a picture loaded from its address
        File,         // "File: " and the name, a link when there is an address
    };
    Kind kind = Kind::File;
    QString name;
    // Absolute address, or "".
    QString url;
    QByteArray localBytes;

    // Whether a tap on a file does anything.
    bool fileIsLink() const { return kind == Kind::File && !url.isEmpty(); }
    static AttachmentContent of(const QJsonObject& attachment);
    bool operator==(const AttachmentContent&) const = default;
};

// What one message shows, decided once from its record.
struct MessageContent {
    enum class Sender : quint8 { Visitor, Agent, System };
    Sender sender = Sender::Visitor;
    // The text drawn in the bubble (or the pill), "" for none.
    QString text;
    std::optional<AttachmentContent> attachment;
    bool failed = false;
    bool pending = false;
    // An agent message's own avatar (`user_avatar`), absent when it names none.
    std::optional<QString> userAvatar;

    static MessageContent of(const QJsonObject& message);
    // The picture beside an agent message: its own, else the signed-in agent's.
    QString agentAvatarUrl(const QString& agentAvatar) const { return userAvatar.value_or(agentAvatar); }
};

} // namespace tamsorel
