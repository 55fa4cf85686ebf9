#include "chat/DraftStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace tamsorel {

DraftStore::DraftStore(QString folder)
    : folder(std::move(folder)) {}

QString DraftStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts");
}

QString DraftStore::pathFor(qint64 conversationId) const {
    // The id is a number, so the name cannot leave the folder.
    return folder + QStringLiteral("/%1.txt").arg(conversationId);
}

QString DraftStore::load(qint64 conversationId) const {
    QFile file(pathFor(conversationId));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool DraftStore::save(qint64 conversationId, const QString& text) const {
    if (text.isEmpty()) {
        remove(conversationId);
        return true;
    }
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(pathFor(conversationId));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

void DraftStore::remove(qint64 conversationId) const {
    QFile::remove(pathFor(conversationId));
}

} // namespace tamsorel
