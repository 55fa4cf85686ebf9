#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <memory>

namespace tamsorel {

// The replies sent from this device that the service has not stored yet, per conversation: the
// ones still uploading and the ones that failed, as local message records in the order they were
// sent. They belong to the conversation, not to the composer or the view they were sent from, so
// they outlive both: a view opened later shows them, and an upload that ends after its view is
// gone still lands where the agent will see it.
class Outbox : public QObject {
    Q_OBJECT
public:
    static Outbox& instance();

    QJsonArray locals(qint64 conversationId) const;
    // Whether a reply of the conversation is uploading; its view leaves the list alone meanwhile.
    bool isUploading(qint64 conversationId) const;

    void add(qint64 conversationId, const QJsonObject& record);
    void remove(qint64 conversationId, const QString& localId);
    // The record stops being pending and is drawn as failed.
    void markFailed(qint64 conversationId, const QString& localId);
    // Failed records with this body and attachment name: the same reply sent again takes their
    // place.
    void removeFailedLike(qint64 conversationId, const QJsonObject& record);
    // The conversation is gone: so are its records.
    void forget(qint64 conversationId);

    // Held by an upload for as long as it runs. However the upload ends (stored, refused,
    // its task dropped) letting go of the handle ends it, so a conversation never stays
    // "uploading" for good.
    using UploadHandle = std::shared_ptr<void>;
    UploadHandle startUpload(qint64 conversationId);

signals:
    // The records or the uploading state of a conversation changed.
    void changed(qint64 conversationId);

private:
    Outbox() = default;
    void endUpload(qint64 conversationId);

    QHash<qint64, QJsonArray> records;
    QHash<qint64, int> uploads;
};

} // namespace tamsorel
