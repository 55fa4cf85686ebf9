// Where the focus is at start-up, in a real window on a real X server: the offscreen platform
// activates a window as soon as it is shown, which hides faults of the focus at start.
#include "api/Api.h"
#include "shell/LoginPage.h"
#include "shell/TamsorelApp.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

class WindowFocusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (tests/support/with-display.sh starts one)");
    }

    // A first start (no token) opens the sign-in screen with the focus in the Email field:
    // the first key typed goes there. The window may be mapped and active before the first
    // screen is in it (a quick window manager) or after.
    void theFirstStartFocusesTheEmailField_data() {
        QTest::addColumn<bool>("activeFirst");
        QTest::newRow("window active before the screen") << true;
        QTest::newRow("as the program starts") << false;
    }
    void theFirstStartFocusesTheEmailField() {
        QFETCH(bool, activeFirst);
        installMemoryPlatform();
        TestHttpServer server;
        QMainWindow window;
        std::function<void(QMainWindow&)> setup = applyWindowOptions;
        if (activeFirst) {
            applyWindowOptions(window);
            QVERIFY(QTest::qWaitForWindowActive(&window));
            setup = nullptr;
        }
        await(runApp(window, server.baseUrl(), setup));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* email = window.findChild<QLineEdit*>(QStringLiteral("email"));
        QVERIFY(email);
        QTRY_COMPARE(QApplication::focusWidget(), email);
        // Keys go to the window, as the X server sends them, not to a chosen widget.
        for (const char key : {'a', 'n', 'a', '@'})
            QTest::keyClick(window.windowHandle(), key);
        QCOMPARE(email->text(), QStringLiteral("ana@"));
    }
};

QTEST_MAIN(WindowFocusTest)
#include "window_focus_test.moc"
