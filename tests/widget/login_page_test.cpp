// The sign-in screen against a scripted service: what it sends, what it shows, and what it
// hands to the gate.
#include "alerts/SettingsStore.h"
#include "api/Api.h"
#include "api/Errors.h"
#include "shell/LoginPage.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"
#include "ui/Theme.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

using Reply = TestHttpServer::Reply;

QJsonObject json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

// One page on a scripted server, with what the page handed to the gate.
struct Fixture {
    TestHttpServer server;
    int loggedInCalls = 0;
    std::optional<QJsonObject> user;
    std::unique_ptr<LoginPage> page;

    Fixture() {
        installMemoryPlatform();
        Api::setBaseUrl(server.baseUrl());
        page = std::make_unique<LoginPage>([this](std::optional<QJsonObject> u) {
            ++loggedInCalls;
            user = std::move(u);
        });
        page->resize(800, 700);
        page->show();
    }

    QLineEdit* field(const char* name) const { return page->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }
    QLabel* errorBox() const { return page->findChild<QLabel*>(QStringLiteral("errorBox")); }

    void fill(const QString& email, const QString& password) {
        field("email")->setText(email);
        field("password")->setText(password);
    }

    QList<TestHttpServer::Request> requestsTo(const QByteArray& path) const {
        QList<TestHttpServer::Request> found;
        for (const auto& request : server.requests())
            if (request.path == path)
                found.append(request);
        return found;
    }
};

} // namespace

Q_DECLARE_METATYPE(tamsorel::test::TestHttpServer::Reply)

// Stands in for the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QUrl opened;
public slots:
    void open(const QUrl& url) { opened = url; }
};

class LoginPageTest : public QObject {
    Q_OBJECT
private slots:
    void signsInAndSendsTheFields() {
        Fixture f;
        f.server.setHandler([](const TestHttpServer::Request& request) {
            if (request.path == "/api/login")
                return Reply{.body = R"({"token":"tok-1","user":{"name":"Dana","email":"dana@x.test"}})"};
            return Reply{.body = R"({"user":{"sounds_enabled":false}})"};
        });
        SettingsStore::instance();
        f.fill(QStringLiteral("  dana@x.test \t"), QStringLiteral(" secret "));
        f.button("login")->click();
        QTRY_COMPARE(f.loggedInCalls, 1);

        const auto logins = f.requestsTo("/api/login");
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().method, QByteArray("POST"));
        QVERIFY(!logins.first().hasHeader("authorization"));
        QCOMPARE(json(logins.first().body),
                 json(R"({"email":"dana@x.test","password":" secret ","device_name":"desktop"})"));
        QCOMPARE(f.user->value(QStringLiteral("name")).toString(), QStringLiteral("Dana"));
        QCOMPARE(await(Api::token()), std::optional<QString>(QStringLiteral("tok-1")));
        // The settings were reloaded with the new token: the account's sound switch took effect.
        const auto me = f.requestsTo("/api/me");
        QCOMPARE(me.size(), 1);
        QCOMPARE(me.first().header("authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(!SettingsStore::instance().beepEnabled());
    }

    void userRecordFallback_data() {
        QTest::addColumn<QByteArray>("loginAnswer");
        QTest::addColumn<Reply>("meReply");
        QTest::addColumn<int>("meRequests");
        QTest::addColumn<QString>("userName");

        const Reply meWithUser{.body = R"({"user":{"name":"From me"}})"};
        QTest::newRow("user in the answer: no extra request")
            << QByteArray(R"({"token":"t","user":{"name":"Inline"}})") << meWithUser << 1 << "Inline";
        QTest::newRow("no user: asks /api/me")
            << QByteArray(R"({"token":"t"})") << meWithUser << 2 << "From me";
        QTest::newRow("user not an object: asks /api/me")
            << QByteArray(R"({"token":"t","user":"x"})") << meWithUser << 2 << "From me";
        QTest::newRow("/api/me fails: signed in without a record")
            << QByteArray(R"({"token":"t"})") << Reply{.status = 500, .body = "{}"} << 2 << "";
        QTest::newRow("/api/me user not an object: signed in without a record")
            << QByteArray(R"({"token":"t"})") << Reply{.body = R"({"user":[]})"} << 2 << "";
    }

    void userRecordFallback() {
        QFETCH(QByteArray, loginAnswer);
        QFETCH(Reply, meReply);
        QFETCH(int, meRequests);
        QFETCH(QString, userName);

        Fixture f;
        f.server.setHandler([&](const TestHttpServer::Request& request) {
            return request.path == "/api/login" ? Reply{.body = loginAnswer} : meReply;
        });
        f.fill(QStringLiteral("a@b.c"), QStringLiteral("pw"));
        f.button("login")->click();
        QTRY_COMPARE(f.loggedInCalls, 1);
        // One /api/me is the settings reload after the token was saved.
        QCOMPARE(f.requestsTo("/api/me").size(), meRequests);
        QCOMPARE(f.user ? f.user->value(QStringLiteral("name")).toString() : QString(), userName);
        QVERIFY(!f.errorBox()->isVisibleTo(f.page.get()));
    }

    void failureShowsTheMessage_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("shown");

        QTest::newRow("service message")
            << Reply{.status = 422, .body = R"({"message":"These credentials do not match our records."})"}
            << "These credentials do not match our records.";
        QTest::newRow("status without message") << Reply{.status = 500, .body = ""} << "Request failed (500)";
        QTest::newRow("answer without a text token")
            << Reply{.body = R"({"token":12})"}
            << displayText(ParseError(QStringLiteral("The sign-in answer carries no token")));
    }

    void failureShowsTheMessage() {
        QFETCH(Reply, reply);
        QFETCH(QString, shown);

        Fixture f;
        f.server.setFallback(reply);
        f.fill(QString(), QString());
        f.button("login")->click();
        QTRY_VERIFY(!f.page->isBusy());
        QCOMPARE(f.loggedInCalls, 0);
        QVERIFY(f.errorBox()->isVisibleTo(f.page.get()));
        QCOMPARE(f.errorBox()->text(), shown);
        QCOMPARE(f.button("login")->text(), QStringLiteral("Login"));
        QVERIFY(f.button("login")->isEnabled());
        QCOMPARE(await(Api::token()), std::nullopt);
        // Empty fields go out as they are.
        QCOMPARE(json(f.requestsTo("/api/login").first().body).value(QStringLiteral("email")).toString(),
                 QString());
    }

    void enterSubmitsOnlyFromThePasswordAndNotWhileBusy() {
        Fixture f;
        f.server.setHandler([](const TestHttpServer::Request& request) {
            if (request.path == "/api/login")
                return Reply{.body = R"({"token":"t","user":{}})", .delayBeforeHeadMs = 300};
            return Reply{};
        });
        f.fill(QStringLiteral("a@b.c"), QStringLiteral("pw"));
        // A submission turns the page busy at once, as the password's Return shows below, so a
        // Return in the e-mail field that submitted would show here without any wait.
        QTest::keyClick(f.field("email"), Qt::Key_Return);
        QVERIFY(!f.page->isBusy());

        QTest::keyClick(f.field("password"), Qt::Key_Return);
        QVERIFY(f.page->isBusy());
        QCOMPARE(f.button("login")->text(), QStringLiteral("Signing in…"));
        QVERIFY(!f.button("login")->isEnabled());
        QVERIFY(f.field("email")->isEnabled());
        QTest::keyClick(f.field("password"), Qt::Key_Enter);
        QTest::keyClick(f.field("password"), Qt::Key_Return);
        QTRY_COMPARE(f.loggedInCalls, 1);
        QCOMPARE(f.requestsTo("/api/login").size(), 1);
    }

    void eyeTogglesAndTabOrder() {
        Fixture f;
        QLineEdit* password = f.field("password");
        auto* eye = f.page->findChild<QToolButton*>(QStringLiteral("eye"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(eye->accessibleName(), QStringLiteral("Show password"));
        eye->click();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->accessibleName(), QStringLiteral("Hide password"));

        QWidget* expected[] = {f.field("email"), password, eye, f.button("forgot"), f.button("login")};
        f.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        f.field("email")->setFocus();
        for (int i = 1; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected[i]);
        }
    }

    // With the program's style sheet, as in the app, the password shows "•" per character.
    void passwordDots() {
        installMemoryPlatform();
        QWidget root;
        root.setStyleSheet(theme::styleSheet());
        auto* page = new LoginPage({}, &root);
        root.resize(800, 700);
        root.show();
        auto* password = page->findChild<QLineEdit*>(QStringLiteral("password"));
        password->setText(QStringLiteral("abc"));
        QCOMPARE(password->displayText(), QString(3, QChar(0x2022)));
    }

    // The error box appearing does not move the fields above it.
    void theFormStaysPutWhenTheErrorBoxAppears() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
        const auto top = [&] { return f.field("email")->mapTo(f.page.get(), QPoint()).y(); };
        const int before = top();
        f.page->showNotice(QStringLiteral("Your session has ended. Please sign in again."));
        QTRY_VERIFY(f.errorBox()->isVisible() && f.errorBox()->y() > f.button("forgot")->geometry().bottom());
        QTRY_COMPARE(top(), before);
        QCOMPARE(f.errorBox()->text(), QStringLiteral("Your session has ended. Please sign in again."));
    }

    void forgotOpensTheResetPageAndCaptionNamesTheHost() {
        Fixture f;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        f.button("forgot")->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(catcher.opened, QUrl(f.server.baseUrl() + QStringLiteral("/password/reset")));
        QCOMPARE(f.page->findChild<QLabel*>(QStringLiteral("caption"))->text(),
                 QStringLiteral("Same account as 127.0.0.1"));
        QVERIFY(f.server.requests().isEmpty());
    }
};

QTEST_MAIN(LoginPageTest)
#include "login_page_test.moc"
