/*
 * Keeps unsent text in UTF-8 files named after the conversation id, in a folder chosen by the
 * agent id held in the preferences. A store fixes its folder when it is constructed, so `setAgent`
 * must run before a store is made with the default folder; an existing one stays with the folder
 * it began with. Loading, saving and removing go straight to the file, with no copy in memory.
 * Pruning gathers the ids on the caller's thread and leaves the file work to a worker thread.
 */
#include "chat/composer/DraftStore.h"

#include "api/Records.h"
#include "platform/Platform.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace tamsorel {

DraftStore::DraftStore(QString folder)
    : folder(std::move(folder)) {}

void DraftStore::setAgent(std::optional<qint64> userId) {
    const QString key = QString::fromLatin1(kAgentKey);
    if (!userId) {
        Platform::preferences().remove(key);
        return;
    }
    // An absent preference also differs from `userId`, so the first sign-in is written; the same
    // agent again costs no write.
    if (Platform::preferences().integer(key) != userId)
        Platform::preferences().setInteger(key, *userId);
}

QString DraftStore::defaultFolder() {
    const std::optional<qint64> agent = Platform::preferences().integer(QString::fromLatin1(kAgentKey));
    // Before anyone is known the drafts go to a folder of their own, never to an agent's.
    const QString owner = agent ? QString::number(*agent) : QStringLiteral("unknown");
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts/") +
           owner;
}

QString DraftStore::pathFor(qint64 conversationId) const {
    // The id is a number, so the name cannot leave the folder.
    return folder + QStringLiteral("/%1.txt").arg(conversationId);
}

QString DraftStore::load(qint64 conversationId) const {
    QFile file(pathFor(conversationId));
    // A draft that is missing or cannot be opened reads as empty text.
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
    // The result needs no check here: QSaveFile remembers a failed write, and `commit` then
    // returns false and leaves the old file alone.
    file.write(text.toUtf8());
    return file.commit();
}

void DraftStore::remove(qint64 conversationId) const {
    QFile::remove(pathFor(conversationId));
}

// The store is built in the lambda's capture, on the calling thread, so a change of agent during
// the prune does not move it to another folder.
void DraftStore::pruneInBackground(const QJsonArray& conversations) {
    static QElapsedTimer lastRun;
    if (lastRun.isValid() && lastRun.elapsed() < std::chrono::milliseconds(kPruneEvery).count())
        return;
    lastRun.start();
    QSet<qint64> ids;
    ids.reserve(conversations.size());
    for (const QJsonValue conversation : conversations) {
        if (const auto id = records::integerOf(conversation.toObject().value(QLatin1String("id"))))
            ids.insert(*id);
    }
    // Nothing waits for it: a prune that does not finish is done again next time.
    (void)QtConcurrent::run([store = DraftStore(), ids = std::move(ids), now = QDateTime::currentDateTime()] {
        store.prune(ids, now);
    });
}

void DraftStore::prune(const QSet<qint64>& existing, const QDateTime& now) const {
    // With `kKeepGone` at 168 hours, a prune at noon on the 15th has its cutoff at noon on the
    // 8th.
    const QDateTime cutoff =
        now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(kKeepGone).count());
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.txt")}, QDir::Files);
    for (const QFileInfo& file : files) {
        // `toLongLong` gives 0 for a name that is no number, so the flag is what keeps foreign
        // files from being taken for conversation 0.
        bool isNumber = false;
        const qint64 id = file.completeBaseName().toLongLong(&isNumber);
        if (!isNumber || existing.contains(id) || file.lastModified() > cutoff)
            continue;
        QFile::remove(file.filePath());
    }
}

} // namespace tamsorel
