// The keychain secret store over a scripted keychain: failures and time-outs never bring a
// signed-out or older token back at the next start.
#include "api/Api.h"
#include "platform/KeychainSecretStore.h"
#include "support/Fixtures.h"

#include <QCoroTimer>
#include <QHash>
#include <QTest>
#include <QTimer>

using namespace tamsorel;
using namespace tamsorel::test;
using Outcome = KeychainBackend::Outcome;

Q_DECLARE_METATYPE(Outcome)

namespace {

// A keychain whose entries outlive the store (like the real one across starts) and whose
// next answer to an operation can be scripted.
class ScriptedKeychain final : public KeychainBackend {
public:
    explicit ScriptedKeychain(QHash<QString, QString>& entries)
        : entries(entries) {}

    // The next `operation` ("read", "write" or "remove") fails with `outcome`.
    void failNext(const QString& operation, Outcome outcome) { failures.insert(operation, outcome); }

    QCoro::Task<ReadResult> read(QString key) override {
        if (const auto failure = take(QStringLiteral("read")))
            co_return ReadResult{*failure, {}};
        if (!entries.contains(key))
            co_return ReadResult{Outcome::NotFound, {}};
        co_return ReadResult{Outcome::Done, entries.value(key)};
    }
    QCoro::Task<Outcome> write(QString key, QString value) override {
        if (const auto failure = take(QStringLiteral("write")))
            co_return *failure;
        entries.insert(key, value);
        co_return Outcome::Done;
    }
    QCoro::Task<Outcome> remove(QString key) override {
        if (const auto failure = take(QStringLiteral("remove")))
            co_return *failure;
        co_return entries.remove(key) ? Outcome::Done : Outcome::NotFound;
    }

private:
    std::optional<Outcome> take(const QString& operation) {
        if (!failures.contains(operation))
            return std::nullopt;
        return failures.take(operation);
    }

    QHash<QString, QString>& entries;
    QHash<QString, Outcome> failures;
};

// A store whose first read takes a minute (a keychain waiting to be unlocked).
class SlowSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(Timing::scaled(std::chrono::seconds(60)));
        co_await &wait;
        answered = true;
        co_return QStringLiteral("stored");
    }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }

    bool answered = false;
};

const QString kKey = QStringLiteral("token");

} // namespace

class KeychainStoreTest : public QObject {
    Q_OBJECT
    QHash<QString, QString> keychain; // what the "OS" keeps from one start to the next

    std::unique_ptr<KeychainSecretStore> start(ScriptedKeychain** handle = nullptr) {
        auto backend = std::make_unique<ScriptedKeychain>(keychain);
        if (handle)
            *handle = backend.get();
        return std::make_unique<KeychainSecretStore>(QStringLiteral("Tamsorel"), std::move(backend));
    }

private slots:
    void init() { keychain.clear(); }

    // Whatever went wrong at start, signing out removes the stored token for good.
    void signOutAfterAFailure_data() {
        QTest::addColumn<Outcome>("failure");
        QTest::newRow("locked keychain timed out") << Outcome::TimedOut;
        QTest::newRow("keychain error") << Outcome::Failed;
        QTest::newRow("no keychain reported") << Outcome::NoKeychain;
    }
    void signOutAfterAFailure() {
        QFETCH(Outcome, failure);
        keychain.insert(kKey, QStringLiteral("agent-a"));
        ScriptedKeychain* scripted = nullptr;
        auto store = start(&scripted);
        scripted->failNext(QStringLiteral("read"), failure);
        QCOMPARE(await(store->read(kKey)), std::nullopt);
        await(store->remove(kKey));
        QCOMPARE(await(start()->read(kKey)), std::nullopt);
    }

    // A time-out is no reason to give up on the keychain for the rest of the run.
    void aTimeOutDoesNotLatch() {
        ScriptedKeychain* scripted = nullptr;
        auto store = start(&scripted);
        scripted->failNext(QStringLiteral("read"), Outcome::TimedOut);
        QCOMPARE(await(store->read(kKey)), std::nullopt);
        await(store->write(kKey, QStringLiteral("agent-b")));
        QVERIFY(store->keychainAvailable());
        QCOMPARE(await(start()->read(kKey)), std::optional<QString>(QStringLiteral("agent-b")));
    }

    // A write that fails keeps the new token for this run and leaves no older one behind.
    void failedWriteRemovesTheStaleEntry_data() {
        QTest::addColumn<Outcome>("failure");
        QTest::newRow("timed out") << Outcome::TimedOut;
        QTest::newRow("keychain error") << Outcome::Failed;
    }
    void failedWriteRemovesTheStaleEntry() {
        QFETCH(Outcome, failure);
        keychain.insert(kKey, QStringLiteral("agent-a"));
        ScriptedKeychain* scripted = nullptr;
        auto store = start(&scripted);
        scripted->failNext(QStringLiteral("write"), failure);
        await(store->write(kKey, QStringLiteral("agent-b")));
        QCOMPARE(await(store->read(kKey)), std::optional<QString>(QStringLiteral("agent-b")));
        QCOMPARE(await(start()->read(kKey)), std::nullopt);
    }

    // A second request for the token while a slow keychain is being read waits for it only
    // up to a limit.
    void waitingForASlowKeychainIsLimited() {
        installMemoryPlatform().setBoolean(Api::kTokenStoredKey, true);
        auto slow = std::make_unique<SlowSecretStore>();
        SlowSecretStore& store = *slow;
        Platform::installSecrets(std::move(slow));
        const ScaledTime fast(0.01); // the read takes 600 ms, the wait is limited to 250 ms
        QCoro::Task<std::optional<QString>> first = Api::token();
        QCOMPARE(await(Api::token()), std::nullopt);
        QVERIFY(!store.answered);
        QCOMPARE(await(std::move(first)), std::optional<QString>(QStringLiteral("stored")));
    }
};

QTEST_GUILESS_MAIN(KeychainStoreTest)
#include "keychain_store_test.moc"
