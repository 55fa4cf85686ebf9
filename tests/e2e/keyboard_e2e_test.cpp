// A shift without the mouse against the local dev service: find a visitor by typing part of the
// name, open the conversation from the keyboard, write in it, step through the inbox, look up
// the keys, visit the settings and come back; the unread number stands in the window title.
//
// With TAMSOREL_SCREENSHOTS_DIR set, the search and the help overlay are saved there as PNG
// files (scripts/screenshots does this for the README).
#include "api/Api.h"
#include "api/Records.h"
#include "chat/ChatPane.h"
#include "chat/composer/ChatComposer.h"
#include "chat/composer/ComposerRow.h"
#include "chat/composer/DraftStore.h"
#include "inbox/InboxList.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"
#include "shell/Gate.h"
#include "shell/HomeShell.h"
#include "shell/HomeState.h"
#include "shell/ShortcutHelp.h"
#include "shell/TamsorelApp.h"
#include "shell/UnreadBadge.h"
#include "support/DevService.h"
#include "support/Fixtures.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// A key pressed where the focus is, as a user's key is.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

} // namespace

class KeyboardEndToEndTest : public QObject {
    Q_OBJECT
private:
    DevService service;

private slots:
    void initTestCase() {
        if (!DevService::isBuilt())
            QSKIP("tamsorel-devservice is not built in this build folder");
        QVERIFY(service.start());
    }

    void aShiftWithoutTheMouse() {
        installMemoryPlatform();
        Api::setBaseUrl(service.baseUrl());
        const QJsonObject login =
            await(Api::post(QStringLiteral("/api/login"), QJsonObject{{"email", "demo@tamsorel.test"},
                                                                      {"password", "tamsorel-demo"},
                                                                      {"device_name", "desktop"}}));
        await(Api::saveToken(login.value("token").toString()));

        // Drafts of an earlier run (typed text now goes after a draft) belong to another service.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts"))
            .removeRecursively();
        QMainWindow window;
        await(runApp(window, service.baseUrl()));
        auto* gate = qobject_cast<TamsorelApp*>(window.centralWidget())->gate();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeShell*>(gate->screen()), 10000);
        auto* shell = qobject_cast<HomeShell*>(gate->screen());
        QTRY_VERIFY_WITH_TIMEOUT(!shell->conversations().isEmpty(), 10000);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.windowTitle(),
                 UnreadBadge::titleFor(home::unreadConversationsOf(shell->conversations())));

        // Find a visitor by part of the name, in lower case.
        QJsonObject wanted;
        for (const QJsonValue value : shell->conversations()) {
            if (records::textOf(value.toObject().value("visitor_name")).size() >= 4) {
                wanted = value.toObject();
                break;
            }
        }
        QVERIFY(!wanted.isEmpty());
        const QString part = records::textOf(wanted.value("visitor_name")).left(4).toLower();
        press(Qt::Key_F, Qt::ControlModifier);
        auto* inbox = shell->findChild<InboxList*>();
        QVERIFY(inbox->isSearchOpen());
        QTest::keyClicks(QApplication::focusWidget(), part);
        // The wanted visitor is among the matches, and the count is the number of them shown.
        const qint64 wantedId = *records::idOf(wanted);
        QTRY_VERIFY(inbox->rowModel()->rowOfId(wantedId) >= 0);
        int shown = 0;
        for (int row = 0; row < inbox->rowModel()->rowCount(); ++row)
            shown += inbox->rowModel()->rowAt(row).kind == InboxModel::Kind::Conversation ? 1 : 0;
        QVERIFY(shown >= 1);
        QCOMPARE(inbox->searchCountText(),
                 QString::number(shown) +
                     (shown == 1 ? QStringLiteral(" match") : QStringLiteral(" matches")));
        saveShot(window, QStringLiteral("inbox-search.png"));

        // Return goes to the matches, Return again opens the first one.
        press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), inbox->view());
        press(Qt::Key_Return);
        QVERIFY(shell->selectedId().has_value());
        QTRY_VERIFY(shell->activePane());
        ChatPane* pane = shell->activePane();
        QTRY_VERIFY(!pane->isLoading());
        if (!pane->isAssigned() && pane->status() == QLatin1String("open")) {
            press(Qt::Key_J, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(pane->isAssigned(), 5000);
        }
        if (pane->isAssigned()) {
            // Typing in the list writes the reply.
            inbox->view()->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Thanks"));
            QTRY_VERIFY(pane->findChild<ChatComposer*>());
            QCOMPARE(pane->findChild<ChatComposer*>()->row()->field()->text(), QStringLiteral("Thanks"));
        }

        // Back to the whole list and one down.
        press(Qt::Key_F, Qt::ControlModifier);
        press(Qt::Key_Escape);
        QVERIFY(!inbox->isSearchOpen());
        const std::optional<qint64> before = shell->selectedId();
        if (shell->conversations().size() > 1) {
            press(Qt::Key_Down, Qt::AltModifier);
            QVERIFY(shell->selectedId() != before);
            press(Qt::Key_Up, Qt::AltModifier);
            QCOMPARE(shell->selectedId(), before);
        }

        press(Qt::Key_F1);
        QVERIFY(shell->shortcutHelp()->isVisible());
        saveShot(window, QStringLiteral("shortcut-help.png"));
        press(Qt::Key_Escape);
        QVERIFY(!shell->shortcutHelp()->isVisible());

        press(Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(shell->tab(), 1);
        press(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(shell->tab(), 0);
        QCOMPARE(shell->filter(), QStringLiteral("open"));
    }
};

QTEST_MAIN(KeyboardEndToEndTest)
#include "keyboard_e2e_test.moc"
