// The gate: its ways in from a stored token, and the switch at sign-out and sign-in.
#include "alerts/AgentSounds.h"
#include "alerts/AppNotifications.h"
#include "alerts/SettingsStore.h"
#include "api/Api.h"
#include "platform/Async.h"
#include "shell/Gate.h"
#include "shell/HomeShell.h"
#include "shell/LoginPage.h"
#include "shell/TamsorelApp.h"
#include "support/Fixtures.h"
#include "support/RecordingNotificationService.h"
#include "support/RecordingSoundOutput.h"
#include "support/TestHttpServer.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <utility>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

using Reply = TestHttpServer::Reply;

// The name under which the poller's memory of the conversations is stored, spelled out: a renamed
// key would outlive the sign-out that must clear it, and a test that read the program's own
// constant would not notice.
const QString kKnownConversations = QStringLiteral("bg_known_conversations_v3");
// The note that a token is stored, spelled out for the same reason.
const QString kTokenStored = QStringLiteral("token_stored");

// Paints of widgets inside `window`: the first frame with something in it.
class FramePainted : public QObject {
public:
    explicit FramePainted(QWidget& window)
        : window(window) {
        qApp->installEventFilter(this);
    }
    ~FramePainted() override { qApp->removeEventFilter(this); }

    bool done = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && watched != &window &&
            static_cast<QWidget*>(watched)->window() == &window)
            done = true;
        return false;
    }

private:
    QWidget& window;
};

// A secret store that tells when it was read, and whether a frame was on screen by then.
class WatchedSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (reads++ == 0)
            paintedBeforeFirstRead = painted && *painted;
        co_return co_await memory.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { co_await memory.write(key, value); }
    QCoro::Task<void> remove(QString key) override { co_await memory.remove(key); }

    const bool* painted = nullptr;
    int reads = 0;
    bool paintedBeforeFirstRead = false;

private:
    MemorySecretStore memory;
};

// A sound output that runs `onLoad` when the player is first asked to load.
class LoadWatchingSoundOutput final : public SoundOutput {
public:
    QCoro::Task<void> init() override {
        if (!std::exchange(loaded, true) && onLoad)
            onLoad();
        co_return;
    }
    QCoro::Task<void> playCandidates(QStringList, bool) override { co_return; }
    QCoro::Task<QString> playTestSound() override { co_return QStringLiteral("Played OK"); }

    std::function<void()> onLoad;
    bool loaded = false;
};

// A platform in memory whose keychain holds the token "tok", with the note that a token is
// stored when `note`; the keychain's reads are counted.
WatchedSecretStore& installStoredToken(bool note) {
    MemoryPreferences& preferences = installMemoryPlatform();
    auto watched = std::make_unique<WatchedSecretStore>();
    WatchedSecretStore& store = *watched;
    Platform::installSecrets(std::move(watched));
    await(store.write(QStringLiteral("token"), QStringLiteral("tok")));
    if (note)
        preferences.setBoolean(kTokenStored, true);
    return store;
}

} // namespace

class GateTest : public QObject {
    Q_OBJECT
private slots:
    void waysIn_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("note");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("me");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("userName");

        QTest::newRow("no token") << QString() << false << true << QByteArray() << false << "";
        QTest::newRow("empty token") << QStringLiteral("") << false << true << QByteArray() << false << "";
        // The keychain lost the token (or was wiped): the note is taken back.
        QTest::newRow("noted, but no token") << QString() << true << true << QByteArray() << false << "";
        QTest::newRow("token, service unreachable")
            << QStringLiteral("tok") << true << false << QByteArray() << true << "";
        QTest::newRow("token, user missing")
            << QStringLiteral("tok") << true << true << QByteArray("{}") << true << "";
        QTest::newRow("token, user not an object")
            << QStringLiteral("tok") << true << true << QByteArray(R"({"user":"dana"})") << true << "";
        QTest::newRow("token, answer not JSON")
            << QStringLiteral("tok") << true << true << QByteArray("<html>") << true << "";
        QTest::newRow("token, user record") << QStringLiteral("tok") << true << true
                                            << QByteArray(R"({"user":{"name":"Dana"}})") << true << "Dana";
    }

    void waysIn() {
        QFETCH(QString, token);
        QFETCH(bool, note);
        QFETCH(bool, reachable);
        QFETCH(QByteArray, me);
        QFETCH(bool, signedIn);
        QFETCH(QString, userName);

        MemoryPreferences& preferences = installMemoryPlatform();
        const ScaledTime fast(0.05);
        if (!token.isNull())
            await(Api::saveToken(token));
        if (note)
            preferences.setBoolean(kTokenStored, true);
        TestHttpServer server;
        server.setHandler([&](const TestHttpServer::Request& request) {
            if (request.header("authorization").isEmpty())
                return Reply{.status = 401, .body = R"({"message":"Unauthenticated."})"};
            return request.path == "/api/me" ? Reply{.body = me} : Reply{};
        });
        Api::setBaseUrl(reachable ? server.baseUrl() : unreachableBaseUrl());

        Gate gate;
        gate.resize(1200, 800);
        gate.show();
        // The first screen follows the note at once, while the agent's record is asked for.
        if (signedIn) {
            QVERIFY(qobject_cast<HomeShell*>(gate.screen()));
            QVERIFY(gate.isLoading());
        }
        QTRY_VERIFY(!gate.isLoading());
        // The boot waits for its question before it leaves the spinner, so the question is on the
        // server's record by now: the rows that ask find it there at this same point, and the rows
        // without a token or without the note find nothing.
        const bool asked = note && !token.isEmpty() && reachable;
        const auto requests = server.requests();
        QCOMPARE(std::any_of(requests.begin(), requests.end(),
                             [](const auto& request) { return request.path == "/api/me"; }),
                 asked);
        if (!asked)
            QVERIFY(requests.isEmpty());
        QCOMPARE(gate.isSignedIn(), signedIn);
        QCOMPARE(gate.user() ? gate.user()->value(QStringLiteral("name")).toString() : QString(), userName);
        QCOMPARE(preferences.boolean(kTokenStored).value_or(false), signedIn);
        if (signedIn) {
            QVERIFY(qobject_cast<HomeShell*>(gate.screen()));
        } else {
            auto* page = qobject_cast<LoginPage*>(gate.screen());
            QVERIFY(page);
            // A wrong note is nobody's session ending.
            QCOMPARE(page->error(), std::nullopt);
        }
    }

    void logoutAndSignInAgain() {
        MemoryPreferences& preferences = installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        preferences.setText(kKnownConversations, QStringLiteral("{\"1\":{}}"));
        TestHttpServer server;
        server.setHandler([](const TestHttpServer::Request& request) {
            if (request.path == "/api/login")
                return Reply{.body = R"({"token":"tok-2","user":{"name":"Again"}})"};
            if (request.path == "/api/me")
                return Reply{.body = R"({"user":{"name":"Dana"}})"};
            return Reply{};
        });
        Api::setBaseUrl(server.baseUrl());

        Gate gate;
        gate.resize(1200, 800);
        gate.show();
        QTRY_VERIFY(gate.user());
        QPointer<HomeShell> first = qobject_cast<HomeShell*>(gate.screen());
        QVERIFY(first);
        QCOMPARE(gate.user()->value(QStringLiteral("name")).toString(), QStringLiteral("Dana"));

        await(first->logout());
        QVERIFY(!gate.isSignedIn());
        QVERIFY(!gate.user());
        QVERIFY(qobject_cast<LoginPage*>(gate.screen()));
        QCOMPARE(await(Api::token()), std::nullopt);
        QVERIFY(!dynamic_cast<MemorySecretStore&>(Platform::secrets()).contains(QStringLiteral("token")));
        QVERIFY(!preferences.contains(kKnownConversations));
        QVERIFY(!preferences.contains(kTokenStored));
        // The service hears about it in the background, with the token that was signed out.
        const auto toldTheService = [&server] {
            for (const auto& request : server.requests()) {
                if (request.method == "POST" && request.path == "/api/logout" &&
                    request.header("authorization") == "Bearer tok")
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(toldTheService());
        // The old shell goes, and with it its poll.
        QTRY_VERIFY(!first);

        auto* page = qobject_cast<LoginPage*>(gate.screen());
        QVERIFY(page->findChild<QLineEdit*>(QStringLiteral("email"))->text().isEmpty());
        page->findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral("a@b.c"));
        page->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("pw"));
        page->findChild<QPushButton*>(QStringLiteral("login"))->click();
        QTRY_VERIFY(qobject_cast<HomeShell*>(gate.screen()));
        QCOMPARE(gate.user()->value(QStringLiteral("name")).toString(), QStringLiteral("Again"));
        QCOMPARE(preferences.boolean(kTokenStored), std::optional<bool>(true));
    }

    // A break: conversations that arrive while nobody is signed in are not news at the next
    // sign-in; only what comes after it is announced, once.
    void signingInAgainAnnouncesNothingOld() {
        installMemoryPlatform();
        const ScaledTime fast(0.05);
        AgentSounds::restartForTests(QString());
        RecordingSoundOutput sounds;
        AgentSounds::setSoundOutput(&sounds);
        auto recording = std::make_unique<RecordingNotificationService>();
        RecordingNotificationService& notifications = *recording;
        AppNotifications::installService(std::move(recording));
        await(Api::saveToken(QStringLiteral("tok")));
        QByteArray list = R"({"conversations":[{"id":1,"visitor_name":"Ana"}]})";
        TestHttpServer server;
        server.setHandler([&list](const TestHttpServer::Request& request) {
            if (request.path == "/api/login")
                return Reply{.body = R"({"token":"tok-2","user":{"name":"Dana"}})"};
            if (request.path == "/api/me")
                return Reply{.body = R"({"user":{"name":"Dana"}})"};
            if (request.path.startsWith("/api/conversations?"))
                return Reply{.body = list};
            return Reply{.body = "{}"};
        });
        Api::setBaseUrl(server.baseUrl());

        Gate gate;
        gate.resize(1200, 800);
        gate.show();
        QTRY_VERIFY(qobject_cast<HomeShell*>(gate.screen()));
        QTRY_COMPARE(qobject_cast<HomeShell*>(gate.screen())->conversations().size(), 1);
        await(qobject_cast<HomeShell*>(gate.screen())->logout());
        QVERIFY(qobject_cast<LoginPage*>(gate.screen()));

        list =
            R"({"conversations":[{"id":3,"visitor_name":"Cy","message_count":2,"last_visitor_message_id":31,)"
            R"("last_sender_type":"visitor"},{"id":2,"visitor_name":"Ben","message_count":1,)"
            R"("last_sender_type":"visitor"},{"id":1,"visitor_name":"Ana"}]})";
        auto* page = qobject_cast<LoginPage*>(gate.screen());
        page->findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral("a@b.c"));
        page->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("pw"));
        page->findChild<QPushButton*>(QStringLiteral("login"))->click();
        QTRY_VERIFY(qobject_cast<HomeShell*>(gate.screen()));
        auto* shell = qobject_cast<HomeShell*>(gate.screen());
        QTRY_COMPARE(shell->conversations().size(), 3);
        // A few more polls of the same list: still nothing.
        const int lists = static_cast<int>(server.requests().size());
        QTRY_VERIFY(server.requests().size() > lists + 4);
        QCOMPARE(sounds.take(), QStringList{});
        QCOMPARE(notifications.shown, QStringList{});

        list =
            R"({"conversations":[{"id":4,"visitor_name":"Di"},{"id":3,"visitor_name":"Cy","message_count":2,)"
            R"("last_visitor_message_id":31,"last_sender_type":"visitor"},{"id":2,"visitor_name":"Ben",)"
            R"("message_count":1,"last_sender_type":"visitor"},{"id":1,"visitor_name":"Ana"}]})";
        QTRY_COMPARE(shell->conversations().size(), 4);
        const int later = static_cast<int>(server.requests().size());
        QTRY_VERIFY(server.requests().size() > later + 4);
        QCOMPARE(sounds.take(), QStringList{"new"});
        QCOMPARE(notifications.shown.size(), 1);
        QVERIFY(notifications.shown.first().contains(QLatin1String("|New chat|Di started a conversation|")));

        AgentSounds::setSoundOutput(nullptr);
        AppNotifications::installService(nullptr);
    }

    // A token the service refuses: the token goes and the sign-in screen says why.
    void aRefusedTokenLeadsToSignInWithANotice() {
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        TestHttpServer server;
        server.setHandler([](const TestHttpServer::Request& request) {
            if (request.path == "/api/stats")
                return Reply{.status = 401, .body = R"({"message":"Unauthenticated."})"};
            return Reply{};
        });
        Api::setBaseUrl(server.baseUrl());
        Gate gate;
        gate.resize(1200, 800);
        gate.show();
        QTRY_VERIFY(qobject_cast<LoginPage*>(gate.screen()));
        QCOMPARE(qobject_cast<LoginPage*>(gate.screen())->error(),
                 std::optional<QString>(QStringLiteral("Your session has ended. Please sign in again.")));
        QVERIFY(!gate.isSignedIn());
        QCOMPARE(await(Api::token()), std::nullopt);
    }

    // A service that keeps the agent's record waiting does not keep the first screen back;
    // the sound switch follows when the answer comes.
    void startUpDoesNotWaitLongForTheSettings() {
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        // The start-up waits 400 ms; a request may take 6 s; the answer comes after 1.5 s.
        const ScaledTime fast(0.2);
        TestHttpServer server;
        server.setHandler([](const TestHttpServer::Request& request) {
            if (request.path == "/api/me")
                return Reply{.body = R"({"user":{"sounds_enabled":false}})", .delayBeforeHeadMs = 1500};
            return Reply{};
        });
        QMainWindow window;
        await(runApp(window, server.baseUrl()));
        QVERIFY(qobject_cast<TamsorelApp*>(window.centralWidget()));
        QVERIFY(SettingsStore::instance().beepEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!SettingsStore::instance().beepEnabled(), 10000);
    }

    // The keychain takes a few hundred milliseconds to answer: the first screen is on show
    // before it is asked, and without the note it is not asked at all.
    void theKeychainIsAskedAfterTheFirstFrame_data() {
        QTest::addColumn<bool>("note");
        QTest::newRow("a token was stored") << true;
        QTest::newRow("first start") << false;
    }
    void theKeychainIsAskedAfterTheFirstFrame() {
        QFETCH(bool, note);
        WatchedSecretStore& store = installStoredToken(note);
        TestHttpServer server;
        server.setHandler([](const TestHttpServer::Request& request) {
            return request.path == "/api/me" ? Reply{.body = R"({"user":{"name":"Dana"}})"} : Reply{};
        });

        QMainWindow window;
        FramePainted painted(window);
        store.painted = &painted.done;
        await(runApp(window, server.baseUrl()));
        auto* root = qobject_cast<TamsorelApp*>(window.centralWidget());
        QVERIFY(root);
        QCOMPARE(static_cast<bool>(qobject_cast<HomeShell*>(root->gate()->screen())), note);
        QCOMPARE(static_cast<bool>(qobject_cast<LoginPage*>(root->gate()->screen())), !note);
        QTRY_VERIFY(painted.done);
        if (note) {
            QTRY_COMPARE(store.reads, 1);
            QVERIFY(store.paintedBeforeFirstRead);
            QTRY_VERIFY(root->gate()->user());
        } else {
            // The settings and the gate have asked for the token by now.
            QCOMPARE(store.reads, 0);
        }
    }

    void aHeldReadAsksTheKeychainOnRelease() {
        WatchedSecretStore& store = installStoredToken(true);

        Api::holdTokenReads();
        std::optional<QString> token;
        bool done = false;
        startDetached([](std::optional<QString>* token, bool* done) -> QCoro::Task<void> {
            *token = co_await Api::token();
            *done = true;
        }(&token, &done));
        QCoreApplication::processEvents();
        QCOMPARE(store.reads, 0);
        // The answer takes a while and the inbox waits for it: the question goes out at once,
        // not after whatever else the event loop has queued by then.
        Api::releaseTokenReads();
        QCOMPARE(store.reads, 1);
        QTRY_VERIFY(done);
        QCOMPARE(token, std::optional<QString>(QStringLiteral("tok")));
        QCOMPARE(store.reads, 1);
    }

    void theSoundPlayerLoadsAfterWhatTheFirstScreenWaitsFor_data() {
        QTest::addColumn<bool>("note");
        QTest::newRow("inbox from a stored token") << true;
        QTest::newRow("sign-in screen") << false;
    }
    void theSoundPlayerLoadsAfterWhatTheFirstScreenWaitsFor() {
        QFETCH(bool, note);
        WatchedSecretStore& store = installStoredToken(note);
        TestHttpServer server;
        server.setHandler([](const TestHttpServer::Request& request) {
            if (request.path == "/api/me")
                return Reply{.body = R"({"user":{"name":"Dana"}})"};
            if (request.path.startsWith("/api/conversations"))
                return Reply{.body = R"({"conversations":[{"id":1,"visitor_name":"Ana"}]})"};
            return Reply{};
        });
        LoadWatchingSoundOutput sounds;
        AgentSounds::setSoundOutput(&sounds);
        QMainWindow window;
        FramePainted painted(window);
        bool paintedAtLoad = false;
        int readsAtLoad = -1;
        bool listAskedAtLoad = false;
        sounds.onLoad = [&] {
            paintedAtLoad = painted.done;
            readsAtLoad = store.reads;
            const auto& requests = server.requests();
            listAskedAtLoad = std::any_of(requests.begin(), requests.end(), [](const auto& request) {
                return request.path.startsWith("/api/conversations");
            });
        };

        await(runApp(window, server.baseUrl()));
        QTRY_VERIFY(sounds.loaded);
        AgentSounds::setSoundOutput(nullptr);
        // The sounds' set-up is work on the UI thread: never before the first frame, and on the
        // way to the inbox not before the token and the first list.
        QVERIFY(paintedAtLoad);
        QCOMPARE(readsAtLoad, note ? 1 : 0);
        QCOMPARE(listAskedAtLoad, note);
    }

    void startUpSurvivesAFailingWindowManager() {
        installMemoryPlatform();
        TestHttpServer server;
        QMainWindow window;
        await(runApp(window, server.baseUrl(),
                     [](QMainWindow&) { throw std::runtime_error("no window manager"); }));
        QVERIFY(window.isVisible());
        auto* root = qobject_cast<TamsorelApp*>(window.centralWidget());
        QVERIFY(root);
        QVERIFY(root->gate());
        QCOMPARE(Api::baseUrl(), server.baseUrl());
    }

    void windowOptions() {
        installMemoryPlatform();
        TestHttpServer server;
        QMainWindow window;
        await(runApp(window, server.baseUrl()));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tamsorel"));
        QCOMPARE(window.size(), QSize(1280, 820));
        QCOMPARE(window.minimumSize(), QSize(960, 640));
        QVERIFY(window.isVisible());
        QVERIFY(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
        QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
        // The icon follows the first frame.
        QTRY_VERIFY(!window.windowIcon().isNull());
    }
};

QTEST_MAIN(GateTest)
#include "gate_test.moc"
