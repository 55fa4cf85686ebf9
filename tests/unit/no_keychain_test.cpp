// Without any keychain the token is kept for this run only, and never in the preferences.
#include "api/Api.h"
#include "platform/KeychainSecretStore.h"
#include "support/Fixtures.h"

#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

class NoKeychainTest : public QObject {
    Q_OBJECT
private slots:
    void tokenStaysInMemory() {
        MemoryPreferences& preferences = installMemoryPlatform();
        Platform::installSecrets(std::make_unique<KeychainSecretStore>());
        await(Api::saveToken(QStringLiteral("run-only")));
        QCOMPARE(await(Api::token()), std::optional<QString>(QStringLiteral("run-only")));
        QVERIFY(!preferences.contains(QStringLiteral("token")));

        KeychainSecretStore another;
        QCOMPARE(await(another.read(QStringLiteral("token"))), std::nullopt);
    }
};

int main(int argc, char* argv[]) {
    // No session bus: no Secret Service can answer.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QCoreApplication app(argc, argv);
    NoKeychainTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "no_keychain_test.moc"
