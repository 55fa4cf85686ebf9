// The alert switches: the server value rule, and load/setBeep/setPush against a real server.
#include "alerts/SettingsStore.h"
#include "api/Api.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QJsonDocument>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

QJsonObject json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

// The names under which the switches are stored, spelled out: a renamed key would lose every
// agent's settings, and a test that read the program's own constant would not notice.
const QString kBeep = QStringLiteral("beep_enabled");
const QString kPush = QStringLiteral("push_enabled");
const QString kBeepPending = QStringLiteral("beep_enabled_pending");

// The preference as stored: "true", "false" or "absent".
QString stored(const Preferences& preferences, const QString& key) {
    const std::optional<bool> value = preferences.boolean(key);
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("absent");
}

} // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void serverValueRule_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");

        QTest::newRow("false is off") << QByteArray(R"({"user":{"sounds_enabled":false}})") << "off";
        QTest::newRow("true is on") << QByteArray(R"({"user":{"sounds_enabled":true}})") << "on";
        QTest::newRow("null is on") << QByteArray(R"({"user":{"sounds_enabled":null}})") << "on";
        QTest::newRow("0 is on") << QByteArray(R"({"user":{"sounds_enabled":0}})") << "on";
        QTest::newRow("text false is on") << QByteArray(R"({"user":{"sounds_enabled":"false"}})") << "on";
        QTest::newRow("key missing") << QByteArray(R"({"user":{"name":"A"}})") << "unchanged";
        QTest::newRow("user not an object")
            << QByteArray(R"({"user":[{"sounds_enabled":false}]})") << "unchanged";
        QTest::newRow("user null") << QByteArray(R"({"user":null})") << "unchanged";
        QTest::newRow("flag outside user") << QByteArray(R"({"sounds_enabled":false})") << "unchanged";
    }

    void serverValueRule() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        const std::optional<bool> value = serverSoundSwitchOf(json(answer));
        QCOMPARE(value ? (*value ? QStringLiteral("on") : QStringLiteral("off"))
                       : QStringLiteral("unchanged"),
                 expected);
    }

    void load_data() {
        QTest::addColumn<QString>("localBeep");
        QTest::addColumn<QByteArray>("me");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("beep");
        QTest::addColumn<QString>("storedBeep");

        QTest::newRow("fresh install, server silent")
            << "absent" << QByteArray("{}") << true << true << "absent";
        QTest::newRow("server off wins over local on")
            << "true" << QByteArray(R"({"user":{"sounds_enabled":false}})") << true << false << "false";
        QTest::newRow("server without the key keeps local off")
            << "false" << QByteArray(R"({"user":{"name":"A"}})") << true << false << "false";
        QTest::newRow("server null turns it on")
            << "false" << QByteArray(R"({"user":{"sounds_enabled":null}})") << true << true << "true";
        QTest::newRow("no token: no request, local stands")
            << "false" << QByteArray(R"({"user":{"sounds_enabled":true}})") << false << false << "false";
    }

    void load() {
        QFETCH(QString, localBeep);
        QFETCH(QByteArray, me);
        QFETCH(bool, withToken);
        QFETCH(bool, beep);
        QFETCH(QString, storedBeep);

        MemoryPreferences& preferences = installMemoryPlatform();
        if (localBeep != QLatin1String("absent"))
            preferences.setBoolean(kBeep, localBeep == QLatin1String("true"));
        preferences.setBoolean(kPush, false);
        if (withToken)
            await(Api::saveToken(QStringLiteral("tok")));
        TestHttpServer server;
        server.setFallback({.body = me});
        Api::setBaseUrl(server.baseUrl());

        SettingsStore& store = SettingsStore::instance();
        await(store.load());
        QCOMPARE(store.beepEnabled(), beep);
        QCOMPARE(store.allowVisitor(), beep);
        QCOMPARE(store.pushEnabled(), false);
        QCOMPARE(stored(preferences, kBeep), storedBeep);
        QCOMPARE(server.requests().size(), withToken ? 1 : 0);
        if (withToken)
            QCOMPARE(server.requests().first().path, QByteArray("/api/me"));
    }

    void loadWithoutNetworkKeepsDefaults() {
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        const ScaledTime fast(0.01);
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        await(SettingsStore::instance().load());
        QVERIFY(SettingsStore::instance().beepEnabled());
        QVERIFY(SettingsStore::instance().pushEnabled());
    }

    void setBeep_data() {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("beep");
        QTest::addColumn<QString>("syncError");

        QTest::newRow("server agrees")
            << false << 200 << QByteArray(R"({"user":{"sounds_enabled":false}})") << false << "";
        QTest::newRow("server answers otherwise and wins")
            << true << 200 << QByteArray(R"({"user":{"sounds_enabled":false}})") << false << "";
        QTest::newRow("answer without the key keeps the request")
            << true << 200 << QByteArray("{}") << true << "";
        QTest::newRow("refusal keeps the request, reports the error")
            << false << 500 << QByteArray(R"({"message":"down"})") << false << "Exception: down";
    }

    void setBeep() {
        QFETCH(bool, requested);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, beep);
        QFETCH(QString, syncError);

        MemoryPreferences& preferences = installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        TestHttpServer server;
        server.setFallback({.status = status, .body = answer});
        Api::setBaseUrl(server.baseUrl());

        SettingsStore& store = SettingsStore::instance();
        await(store.setBeep(requested));
        QCOMPARE(store.beepEnabled(), beep);
        QCOMPARE(preferences.boolean(kBeep), std::optional<bool>(beep));
        QCOMPARE(store.lastSyncError().value_or(QString()), syncError);
        QCOMPARE(server.requests().size(), 1);
        const auto& request = server.requests().first();
        QCOMPARE(request.path, QByteArray("/api/me/settings"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(json(request.body), (QJsonObject{{QStringLiteral("sounds_enabled"), requested}}));
    }

    // A slow answer that left before the agent's change must not turn the switch back.
    void anAnswerOlderThanTheLatestChangeIsNotApplied() {
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        TestHttpServer server;
        server.setHandler([](const TestHttpServer::Request& request) {
            if (request.path == "/api/me")
                return TestHttpServer::Reply{.body = R"({"user":{"sounds_enabled":true}})",
                                             .delayBeforeHeadMs = 300};
            if (json(request.body).value(QStringLiteral("sounds_enabled")).toBool())
                return TestHttpServer::Reply{.body = R"({"user":{"sounds_enabled":true}})",
                                             .delayBeforeHeadMs = 300};
            return TestHttpServer::Reply{.body = R"({"user":{"sounds_enabled":false}})"};
        });
        Api::setBaseUrl(server.baseUrl());
        SettingsStore& store = SettingsStore::instance();

        // The load began with the switch on; the agent turns it off while it runs.
        auto loading = store.load();
        QTRY_COMPARE(server.requests().size(), 1);
        await(store.setBeep(false));
        await(std::move(loading));
        QVERIFY(!store.beepEnabled());
        QCOMPARE(Platform::preferences().boolean(kBeep), std::optional<bool>(false));

        // On, then quickly off again: the slow answer to "on" comes last and is ignored.
        auto on = store.setBeep(true);
        QTRY_COMPARE(server.requests().size(), 3);
        await(store.setBeep(false));
        await(std::move(on));
        QVERIFY(!store.beepEnabled());
        QVERIFY(!store.lastSyncError());
    }

    // A change the service could not take stays through every reload while the service is away,
    // goes to the service once it is back, and only then does the service's value count again.
    void anOfflineChangeStaysUntilTheServiceHasIt() {
        MemoryPreferences& preferences = installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        const ScaledTime fast(0.01);
        TestHttpServer server;
        bool serviceValue = true;
        server.setHandler([&serviceValue](const TestHttpServer::Request& request) {
            if (request.method == "POST" && request.path == "/api/me/settings")
                serviceValue = json(request.body).value(QStringLiteral("sounds_enabled")).toBool();
            return TestHttpServer::Reply{.body = serviceValue ? R"({"user":{"sounds_enabled":true}})"
                                                              : R"({"user":{"sounds_enabled":false}})"};
        });
        SettingsStore& store = SettingsStore::instance();
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        await(store.load());
        await(store.setBeep(false));
        QVERIFY(store.lastSyncError());

        // Reloads while the service is away (the settings screen, a sign-in, a restart).
        await(store.load());
        QVERIFY(!store.beepEnabled());

        // Back: the change goes to the service instead of the service's old value coming back.
        Api::setBaseUrl(server.baseUrl());
        await(store.load());
        QVERIFY(!store.beepEnabled());
        QVERIFY(!serviceValue);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path, QByteArray("/api/me/settings"));
        QCOMPARE(stored(preferences, kBeep), QStringLiteral("false"));
        QVERIFY(!preferences.contains(kBeepPending));

        // Nothing pending: the service's value wins again.
        serviceValue = true;
        await(store.load());
        QVERIFY(store.beepEnabled());
        QCOMPARE(server.requests().last().path, QByteArray("/api/me"));
    }

    void setPushStaysLocal() {
        MemoryPreferences& preferences = installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        TestHttpServer server;
        Api::setBaseUrl(server.baseUrl());
        await(SettingsStore::instance().setPush(false));
        QVERIFY(!SettingsStore::instance().pushEnabled());
        QCOMPARE(preferences.boolean(kPush), std::optional<bool>(false));
        // The sound switch, changed after it, goes to the service: a request of the
        // notification switch would have reached the server before that one was answered.
        await(SettingsStore::instance().setBeep(false));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path, QByteArray("/api/me/settings"));
        QCOMPARE(json(server.requests().first().body),
                 (QJsonObject{{QStringLiteral("sounds_enabled"), false}}));
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
