// Unsent text per conversation, kept on disk across restarts.
#include "chat/composer/DraftStore.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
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

    // The next agent on this computer sees none of the previous agent's drafts; the first one
    // finds them again after signing back in.
    void draftsBelongToTheSignedInAgent() {
        QStandardPaths::setTestModeEnabled(true);
        test::installMemoryPlatform();
        DraftStore::setAgent(1);
        QVERIFY(DraftStore().save(7, QStringLiteral("Ana's answer")));
        DraftStore::setAgent(2);
        QCOMPARE(DraftStore().load(7), QString());
        DraftStore::setAgent(std::nullopt);
        QCOMPARE(DraftStore().load(7), QString());
        DraftStore::setAgent(1);
        QCOMPARE(DraftStore().load(7), QStringLiteral("Ana's answer"));
        DraftStore().remove(7);
    }

    // Only a draft whose conversation the service no longer lists and that nobody wrote for a
    // week goes.
    void draftsOfConversationsGoneForAWeekAreDropped() {
        QTemporaryDir dir;
        const DraftStore store(dir.path());
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime old = now.addDays(-8);
        const QDateTime recent = now.addDays(-6);
        const QList<std::pair<qint64, QDateTime>> written{{1, old}, {2, old}, {3, recent}, {4, now}};
        for (const auto& [id, when] : written) {
            QVERIFY(store.save(id, QStringLiteral("draft %1").arg(id)));
            QFile file(dir.filePath(QStringLiteral("%1.txt").arg(id)));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        }
        store.prune({1, 4}, now);
        QCOMPARE(store.load(1), QStringLiteral("draft 1")); // listed, however old
        QCOMPARE(store.load(2), QString());                 // gone and old
        QCOMPARE(store.load(3), QStringLiteral("draft 3")); // gone, but written this week
        QCOMPARE(store.load(4), QStringLiteral("draft 4"));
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
