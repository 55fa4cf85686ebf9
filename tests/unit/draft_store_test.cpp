// Unsent text per conversation, kept on disk across restarts.
#include "chat/DraftStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;

class DraftStoreTest : public QObject {
    Q_OBJECT
private slots:
    void draftsSurviveARestartPerConversation() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("drafts"));
        {
            const DraftStore store(folder);
            QVERIFY(store.save(1, QString::fromUtf8("Half an answer… 👋\nsecond line")));
            QVERIFY(store.save(2, QStringLiteral("other")));
            QVERIFY(store.save(2, QStringLiteral("other, edited")));
        }
        // A new store over the same folder is what the next run of the program sees.
        const DraftStore restarted(folder);
        QCOMPARE(restarted.load(1), QString::fromUtf8("Half an answer… 👋\nsecond line"));
        QCOMPARE(restarted.load(2), QStringLiteral("other, edited"));
        QCOMPARE(restarted.load(3), QString());
        // No temporary files are left behind by the one-step writes.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void sentOrEmptiedDraftsAreRemoved() {
        QTemporaryDir dir;
        const DraftStore store(dir.path());
        store.save(5, QStringLiteral("to send"));
        store.remove(5);
        QCOMPARE(store.load(5), QString());
        store.save(6, QStringLiteral("typed"));
        store.save(6, QString());
        QCOMPARE(store.load(6), QString());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void aFolderThatCannotBeMadeReportsFailure() {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("file"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const DraftStore store(blocker + QStringLiteral("/drafts"));
        QVERIFY(!store.save(1, QStringLiteral("text")));
    }
};

QTEST_GUILESS_MAIN(DraftStoreTest)
#include "draft_store_test.moc"
