// The real app against the local dev service: sign in through the sign-in screen, see the
// list and the counters, and read in the service's request log what the app sent.
//
// With TAMSOREL_SCREENSHOTS_DIR set, the screens passed on the way are also saved there as PNG
// files (scripts/screenshots does this for the README).
#include "api/Api.h"
#include "settings/MorePage.h"
#include "shell/Gate.h"
#include "shell/HomeShell.h"
#include "shell/HomeState.h"
#include "shell/IconRail.h"
#include "shell/LoginPage.h"
#include "shell/TamsorelApp.h"
#include "support/DevService.h"
#include "support/Fixtures.h"
#include "support/Screenshots.h"
#include "ui/ImageLoader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

const QString kDemoEmail = QStringLiteral("demo@tamsorel.test");
const QString kDemoPassword = QStringLiteral("tamsorel-demo");

} // namespace

class ShellEndToEndTest : public QObject {
    Q_OBJECT
private:
    DevService service;
    QString baseUrl;

private slots:
    void initTestCase() {
        if (!DevService::isBuilt())
            QSKIP("tamsorel-devservice is not built in this build folder");
        QVERIFY(service.start());
        baseUrl = service.baseUrl();
    }

    void signsInSeesTheListAndSendsWhatItShould() {
        installMemoryPlatform();
        QMainWindow window;
        await(runApp(window, baseUrl));
        auto* root = qobject_cast<TamsorelApp*>(window.centralWidget());
        QVERIFY(root);
        Gate* gate = root->gate();
        QTRY_VERIFY(qobject_cast<LoginPage*>(gate->screen()));
        auto* page = qobject_cast<LoginPage*>(gate->screen());
        saveShot(window, QStringLiteral("sign-in.png"));

        auto* email = page->findChild<QLineEdit*>(QStringLiteral("email"));
        auto* password = page->findChild<QLineEdit*>(QStringLiteral("password"));
        auto* login = page->findChild<QPushButton*>(QStringLiteral("login"));
        email->setText(QStringLiteral("  ") + kDemoEmail);
        password->setText(QStringLiteral("not the password"));
        login->click();
        QTRY_VERIFY(page->error().has_value());
        QVERIFY(!page->error()->isEmpty());
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("errorBox"))->isVisible());
        saveShot(window, QStringLiteral("sign-in-error.png"));

        password->setText(kDemoPassword);
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeShell*>(gate->screen()), 10000);
        auto* shell = qobject_cast<HomeShell*>(gate->screen());
        QTRY_VERIFY_WITH_TIMEOUT(!shell->conversations().isEmpty(), 10000);
        QCOMPARE(gate->user()->value(QStringLiteral("email")).toString(), kDemoEmail);
        const qint64 open = home::openCountOf(shell->stats());
        QVERIFY(open > 0);
        QCOMPARE(shell->findChild<IconRail*>()->inboxItem()->badge(), home::railBadgeLabel(open));
        // Let a few polls go by.
        QTest::qWait(2500);
        saveShot(window, QStringLiteral("home-wide.png"));

        // The desktop window never gets this narrow; the layout is for small screens.
        window.setMinimumSize(0, 0);
        window.resize(420, 820);
        QTRY_VERIFY(!shell->isWide());
        QTest::qWait(300);
        saveShot(window, QStringLiteral("home-narrow.png"));

        // Painting the list has fetched the visitors' flags.
        QVERIFY(ImageLoader::instance().networkRequestCount() > 0);

        // The settings screen, wide: it loads the switches from the service as it opens.
        window.resize(1280, 820);
        QTRY_VERIFY(shell->isWide());
        shell->setTab(1);
        QTRY_VERIFY(shell->findChild<MorePage*>() && shell->findChild<MorePage*>()->isLoaded());
        saveShot(window, QStringLiteral("settings.png"));

        const QJsonArray log =
            await(Api::get(QStringLiteral("/dev/requests"))).value(QStringLiteral("requests")).toArray();
        int pictureRequests = 0;
        int signIns = 0;
        int acceptedSignIn = -1;
        QList<QString> gets;
        for (int i = 0; i < log.size(); ++i) {
            const QJsonObject entry = log[i].toObject();
            const QString method = entry.value(QStringLiteral("method")).toString();
            const QString path = entry.value(QStringLiteral("path")).toString();
            const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
            if (path == QLatin1String("/api/login")) {
                ++signIns;
                QCOMPARE(headers.value(QStringLiteral("authorization")).toString(), QStringLiteral("absent"));
                const QJsonObject body =
                    QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8()).object();
                QCOMPARE(body.value(QStringLiteral("email")).toString(), kDemoEmail);
                QCOMPARE(body.value(QStringLiteral("device_name")).toString(), QStringLiteral("desktop"));
                if (entry.value(QStringLiteral("status")).toInt() == 200) {
                    QCOMPARE(body.value(QStringLiteral("password")).toString(), kDemoPassword);
                    acceptedSignIn = i;
                }
                continue;
            }
            // Pictures (flags, avatars) are fetched without the token, as they must be.
            if (!path.startsWith(QLatin1String("/api/")) && !path.startsWith(QLatin1String("/dev/"))) {
                ++pictureRequests;
                QCOMPARE(headers.value(QStringLiteral("authorization")).toString(), QStringLiteral("absent"));
                continue;
            }
            if (acceptedSignIn < 0 || !path.startsWith(QLatin1String("/api/")))
                continue;
            // Every request to the API after the sign-in carries a token the service accepts.
            QCOMPARE(headers.value(QStringLiteral("authorization")).toString(), QStringLiteral("present"));
            QVERIFY(headers.value(QStringLiteral("authorization_valid")).toBool());
            if (method == QLatin1String("GET") && path != QLatin1String("/api/me"))
                gets.append(path);
        }
        QCOMPARE(signIns, 2);
        QVERIFY(pictureRequests > 0);
        QVERIFY(acceptedSignIn >= 0);
        // Each refresh: the counters, then the list.
        QVERIFY2(gets.size() >= 4, qPrintable(gets.join(QLatin1Char(' '))));
        for (int i = 0; i + 1 < gets.size(); i += 2) {
            QCOMPARE(gets[i], QStringLiteral("/api/stats"));
            QCOMPARE(gets[i + 1], QStringLiteral("/api/conversations?status=open"));
        }
    }
};

QTEST_MAIN(ShellEndToEndTest)
#include "shell_e2e_test.moc"
