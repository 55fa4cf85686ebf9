/*
 * Keeps an array of local message records and a separate count of running uploads for each
 * conversation, and emits `changed` with the conversation's id after altering either. An upload is
 * tracked only through the handle from `startUpload`, so ending one does not touch its record: the
 * caller still has to remove that or mark it failed. A conversation's entry is dropped from either
 * hash when its last record or upload goes.
 */
#include "chat/composer/Outbox.h"

#include "chat/ChatImages.h"

#include <QPointer>
#include <utility>

namespace tamsorel {
namespace {

QString idOf(const QJsonValue& record) {
    return record.toObject().value(QLatin1String("id")).toString();
}

// The record is gone for good: so is the one copy of its file's bytes.
void release(const QJsonValue& record) {
    chat_images::releaseLocalBytes(
        record.toObject().value(QLatin1String("attachment")).toObject().value(QLatin1String("_local_bytes")));
}

QString attachmentNameOf(const QJsonObject& record) {
    return record.value(QLatin1String("attachment")).toObject().value(QLatin1String("name")).toString();
}

} // namespace

Outbox& Outbox::instance() {
    static Outbox* outbox = new Outbox; // lives as long as the program; never torn down mid-upload
    return *outbox;
}

QJsonArray Outbox::locals(qint64 conversationId) const {
    return records.value(conversationId);
}

bool Outbox::isUploading(qint64 conversationId) const {
    return uploads.value(conversationId) > 0;
}

void Outbox::add(qint64 conversationId, const QJsonObject& record) {
    records[conversationId].append(record);
    emit changed(conversationId);
}

void Outbox::remove(qint64 conversationId, const QString& localId) {
    const auto found = records.find(conversationId);
    if (found == records.end())
        return;
    // Walking backwards keeps the indices still to be visited valid after a removal.
    for (qsizetype i = found->size() - 1; i >= 0; --i) {
        if (idOf(found->at(i)) == localId) {
            // The bytes are released first, because the reference to them is read from the record
            // that the next line removes.
            release(found->at(i));
            found->removeAt(i);
        }
    }
    if (found->isEmpty())
        records.erase(found);
    emit changed(conversationId);
}

void Outbox::markFailed(qint64 conversationId, const QString& localId) {
    const auto found = records.find(conversationId);
    if (found == records.end())
        return;
    for (qsizetype i = 0; i < found->size(); ++i) {
        if (idOf(found->at(i)) != localId)
            continue;
        // `toObject` gives a copy, so the edited record has to be put back; it keeps its place in
        // the sending order.
        QJsonObject record = found->at(i).toObject();
        record.insert(QStringLiteral("_pending"), false);
        record.insert(QStringLiteral("_failed"), true);
        found->replace(i, record);
    }
    emit changed(conversationId);
}

void Outbox::removeFailedLike(qint64 conversationId, const QJsonObject& record) {
    const auto found = records.find(conversationId);
    if (found == records.end())
        return;
    const QJsonValue body = record.value(QLatin1String("body"));
    const QString name = attachmentNameOf(record);
    bool removed = false;
    for (qsizetype i = found->size() - 1; i >= 0; --i) {
        const QJsonObject old = found->at(i).toObject();
        // Records still pending never match, even with the same body and name. The ids are not
        // compared, since a resend may carry a new one.
        if (old.value(QLatin1String("_failed")) == QJsonValue(true) &&
            old.value(QLatin1String("body")) == body && attachmentNameOf(old) == name) {
            release(old);
            found->removeAt(i);
            removed = true;
        }
    }
    if (found->isEmpty())
        records.erase(found);
    if (removed)
        emit changed(conversationId);
}

void Outbox::forget(qint64 conversationId) {
    const auto found = records.find(conversationId);
    if (found == records.end())
        return;
    for (const QJsonValue record : std::as_const(*found))
        release(record);
    records.erase(found);
    emit changed(conversationId);
}

Outbox::UploadHandle Outbox::startUpload(qint64 conversationId) {
    ++uploads[conversationId];
    emit changed(conversationId);
    QPointer<Outbox> self(this);
    // The handle holds a null pointer and exists only for its deleter, which runs once, when the
    // last copy is let go. The guarded pointer turns that into a no-op if the outbox is already
    // gone.
    return UploadHandle(nullptr, [self, conversationId](void*) {
        if (self)
            self->endUpload(conversationId);
    });
}

void Outbox::endUpload(qint64 conversationId) {
    const auto found = uploads.find(conversationId);
    if (found == uploads.end())
        return;
    // With two uploads running, the first to end takes the count from 2 to 1 and the conversation
    // still counts as uploading; the second erases the entry.
    if (--*found <= 0)
        uploads.erase(found);
    emit changed(conversationId);
}

} // namespace tamsorel
