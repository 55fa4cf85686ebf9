// The bearer token in a real Secret Service (gnome-keyring in a private D-Bus session).
#include "api/Api.h"
#include "platform/KeychainSecretStore.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

class KeychainTest : public QObject {
    Q_OBJECT

    static std::optional<QString> readWithAFreshStore(const QString& key) {
        KeychainSecretStore store;
        return await(store.read(key));
    }

private slots:
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("TAMSOREL_TEST_KEYRING"))
            QSKIP("no private Secret Service (dbus-run-session and gnome-keyring-daemon are needed)");
    }

    void secretsLiveInTheKeychain() {
        KeychainSecretStore store;
        await(store.write(QStringLiteral("probe"), QStringLiteral("s3cret")));
        QVERIFY(store.keychainAvailable());
        QCOMPARE(readWithAFreshStore(QStringLiteral("probe")),
                 std::optional<QString>(QStringLiteral("s3cret")));
        await(store.remove(QStringLiteral("probe")));
        QCOMPARE(readWithAFreshStore(QStringLiteral("probe")), std::nullopt);
    }

    // An older install kept the token in the plain preferences: it moves into the keychain and
    // the preference goes.
    void tokenMovesOutOfThePreferences() {
        MemoryPreferences& preferences = installMemoryPlatform();
        Platform::installSecrets(std::make_unique<KeychainSecretStore>());
        preferences.setText(QStringLiteral("token"), QStringLiteral("legacy-token"));

        TestHttpServer server;
        Api::setBaseUrl(server.baseUrl());
        await(Api::get(QStringLiteral("/api/me")));

        QCOMPARE(server.requests().first().header("authorization"), QByteArray("Bearer legacy-token"));
        QVERIFY(!preferences.contains(QStringLiteral("token")));
        QCOMPARE(readWithAFreshStore(QStringLiteral("token")),
                 std::optional<QString>(QStringLiteral("legacy-token")));

        await(Api::saveToken(std::nullopt));
        QCOMPARE(readWithAFreshStore(QStringLiteral("token")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "keychain_test.moc"
