// The home shell without the mouse: the shortcut table and its help overlay, moving through the
// inbox, typing into the composer, the inbox search under the poll, and the unread number on
// the launcher icon and in the title.
#include "chat/ChatPane.h"
#include "chat/VisitorDetailsSheet.h"
#include "chat/composer/ChatComposer.h"
#include "chat/composer/ComposerRow.h"
#include "inbox/InboxList.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"
#include "shell/HomeShell.h"
#include "shell/ShortcutHelp.h"
#include "shell/Shortcuts.h"
#include "support/ScriptedShell.h"
#include "ui/ConfirmDialog.h"
#include "ui/Theme.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// Ana and Cleo have unread messages; Ben is read; Dora is closed, which the open filter
// leaves out of the list the service sends.
QByteArray conversations(int anaUnread = 2, int cleoUnread = 1) {
    return QStringLiteral(R"({"conversations":[
        {"id":1,"visitor_name":"Ana Núñez","status":"open","unread_count":%1,"assigned_user_id":5,"city":"Sevilla"},
        {"id":2,"visitor_name":"Ben","status":"open","unread_count":0,"assigned_user_id":5},
        {"id":3,"visitor_name":"Cleo","status":"open","unread_count":%2,"city":"Seville"},
        {"id":4,"visitor_name":"Dan","status":"open","unread_count":0}]})")
        .arg(anaUnread)
        .arg(cleoUnread)
        .toUtf8();
}

// `count` open conversations that all match "shop", newest first from `firstId`.
QByteArray manyShops(int count, int firstId) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", firstId - i},
                                {"visitor_name", QStringLiteral("Visitor %1").arg(firstId - i)},
                                {"status", "open"},
                                {"domain", "shop.example"}});
    return QJsonDocument(QJsonObject{{"conversations", list}}).toJson(QJsonDocument::Compact);
}

MemoryLauncherBadge& installLauncher() {
    auto launcher = std::make_unique<MemoryLauncherBadge>();
    MemoryLauncherBadge& handle = *launcher;
    Platform::installLauncherBadge(std::move(launcher));
    return handle;
}

bool activate(QWidget* widget) {
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

} // namespace

class HomeKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    // Every key the overlay lists does what its row says, pressed in the window as the agent
    // would; no key is listed twice. The reply field's own keys follow.
    void theHelpOverlaySaysWhatEachKeyDoes() {
        ScriptedShell f(conversations());
        QVERIFY(activate(f.shell.get()));
        auto* help = f.shell->shortcutHelp();
        auto* list = f.shell->findChild<InboxList*>();
        const auto selected = [&f] { return f.shell->selectedId().value_or(0); };
        // Opens the conversation at `row` of the list (Ana 0, Ben 1, Cleo 2) and waits for its view.
        const auto open = [&f](int row) {
            f.shell->openConversation(f.shell->conversations().at(row).toObject());
            return QTest::qWaitFor(
                [&f] { return f.shell->activePane() && !f.shell->activePane()->isLoadInFlight(); });
        };
        const auto idle = [&f] { return QTest::qWaitFor([&f] { return !f.shell->isRefreshing(); }); };
        const auto filterTo = [&f, &idle](const char* filter) {
            f.shell->onFilter(QString::fromLatin1(filter));
            return idle();
        };
        const auto dialogTitle = [&f] {
            auto* dialog = f.shell->findChild<ConfirmDialog*>();
            return dialog && dialog->isVisible() ? dialog->titleText() : QString();
        };
        int lists = 0;

        // What each row says, in the order shown: how to set the scene, what shows the command
        // was done, and how to clear the scene for the next key.
        struct Row {
            QString label;
            std::function<bool()> before;
            std::function<bool()> done;
            std::function<void()> after = [] {};
        };
        const QList<Row> expected{
            {"Next conversation", [&] { return open(0); }, [&] { return selected() == 2; }},
            {"Previous conversation", [&] { return open(1); }, [&] { return selected() == 1; }},
            {"Write a reply (or just type in the list)",
             [&] {
                 const bool opened = open(0) && QTest::qWaitFor([&f] {
                                         return f.shell->activePane()->findChild<ChatComposer*>();
                                     });
                 list->view()->setFocus();
                 return opened;
             },
             [&] {
                 auto* composer = f.shell->activePane()->findChild<ChatComposer*>();
                 return QApplication::focusWidget() == composer->row()->field();
             }},
            {"Show open chats", [&] { return filterTo("all"); }, [&] { return f.shell->filter() == "open"; }},
            {"Show closed chats", [&] { return filterTo("open"); },
             [&] { return f.shell->filter() == "closed"; }},
            {"Show all chats", [&] { return filterTo("open"); }, [&] { return f.shell->filter() == "all"; }},
            {"Search the inbox", [&] { return filterTo("open"); },
             [&] {
                 return list->isSearchOpen() &&
                        QApplication::focusWidget() == list->findChild<QLineEdit*>("InboxSearchField");
             },
             [&] { list->closeSearch(); }},
            {"Refresh",
             [&] {
                 lists = f.requestsTo("/api/conversations?");
                 return idle();
             },
             [&] { return f.requestsTo("/api/conversations?") > lists; }},
            {"Join the chat",
             [&] {
                 f.server.clearRequests();
                 return open(2);
             },
             [&] { return f.requestsTo("/api/conversations/3/join") == 1; }},
            {"Visitor details", [&] { return open(0); },
             [&] {
                 auto* sheet = VisitorDetailsSheet::current(f.shell.get());
                 return sheet && sheet->isVisible();
             },
             [&] { VisitorDetailsSheet::current(f.shell.get())->dismiss(); }},
            {"Close the chat", [&] { return open(0); }, [&] { return dialogTitle() == "Close chat?"; },
             [&] { f.shell->findChild<ConfirmDialog*>()->cancelButton()->click(); }},
            {"Settings", [&] { return filterTo("open"); }, [&] { return f.shell->tab() == 1; },
             [&] { f.shell->setTab(0); }},
            {"Keyboard shortcuts", [&] { return !help->isVisible(); }, [&] { return help->isVisible(); },
             [&] { help->dismiss(); }},
        };

        const auto rows = help->rows();
        QCOMPARE(rows.size(), expected.size() + shortcuts::replyFieldKeys().size());
        QSet<QKeySequence> seen;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const Row& row = expected.at(i);
            QCOMPARE(rows.at(i).first, row.label);
            const QStringList keys = rows.at(i).second.split(QStringLiteral(", "));
            for (const QString& text : keys) {
                const QKeySequence key = QKeySequence::fromString(text, QKeySequence::NativeText);
                const QByteArray what = (row.label + QStringLiteral(": ") + text).toUtf8();
                QVERIFY2(key.count() == 1, what.constData());
                QVERIFY2(!seen.contains(key), what.constData());
                seen.insert(key);
                QVERIFY2(row.before(), what.constData());
                // A desktop gives the window back its activation when a dialog over it closes; the
                // offscreen platform leaves that to us.
                QVERIFY(f.shell->isActiveWindow() || activate(f.shell.get()));
                QTest::keySequence(f.shell.get(), key);
                QVERIFY2(QTest::qWaitFor(row.done), what.constData());
                row.after();
            }
        }
        QVERIFY(seen.contains(QKeySequence(Qt::CTRL | Qt::Key_Slash)));
        QVERIFY(seen.contains(QKeySequence(Qt::Key_F1)));

        QStringList fieldKeys;
        for (qsizetype i = expected.size(); i < rows.size(); ++i)
            fieldKeys << rows.at(i).second;
        QCOMPARE(fieldKeys, (QStringList{"Enter", "Shift+Enter", "/",
                                         QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText),
                                         QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)}));
    }

    // Keys reach their commands through the window's shortcuts.
    void keysRunTheirCommands() {
        ScriptedShell f(conversations());
        QVERIFY(activate(f.shell.get()));
        auto* help = f.shell->shortcutHelp();
        QTest::keyClick(f.shell.get(), Qt::Key_F1);
        QVERIFY(help->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!help->isVisible());
        QTest::keyClick(f.shell.get(), Qt::Key_Slash, Qt::ControlModifier);
        QVERIFY(help->isVisible());
        QTest::keyClick(f.shell.get(), Qt::Key_Slash, Qt::ControlModifier);
        QVERIFY(!help->isVisible());

        QTest::keyClick(f.shell.get(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(f.shell->filter(), QStringLiteral("closed"));
        QTest::keyClick(f.shell.get(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(f.shell->filter(), QStringLiteral("all"));
        QTest::keyClick(f.shell.get(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(f.shell->filter(), QStringLiteral("open"));
        QTRY_VERIFY(!f.shell->isRefreshing());

        QTest::keyClick(f.shell.get(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(f.shell->tab(), 1);
        // Search brings the inbox back and puts the focus in its field.
        QTest::keyClick(f.shell.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(f.shell->tab(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* list = f.shell->findChild<InboxList*>();
        QVERIFY(list->isSearchOpen());
        QCOMPARE(QApplication::focusWidget(), list->findChild<QLineEdit*>("InboxSearchField"));

        const int before = f.requestsTo("/api/conversations?");
        QTest::keyClick(f.shell.get(), Qt::Key_F5);
        QTRY_COMPARE(f.requestsTo("/api/conversations?"), before + 1);
    }

    // Inbox order, headers skipped, no wrap at either end.
    void nextAndPreviousFollowTheInboxWithoutWrapping() {
        ScriptedShell f(conversations());
        const auto selected = [&f] { return f.shell->selectedId().value_or(0); };
        using shortcuts::Command;
        QVERIFY(f.shell->run(Command::PreviousConversation));
        QCOMPARE(selected(), 1);
        QVERIFY(!f.shell->run(Command::PreviousConversation));
        QCOMPARE(selected(), 1);
        for (const qint64 id : {2, 3, 4}) {
            QVERIFY(f.shell->run(Command::NextConversation));
            QCOMPARE(selected(), id);
        }
        QVERIFY(!f.shell->run(Command::NextConversation));
        QCOMPARE(selected(), 4);
        QVERIFY(f.shell->run(Command::PreviousConversation));
        QCOMPARE(selected(), 3);

        // Under a search only the matches are stepped through.
        auto* list = f.shell->findChild<InboxList*>();
        list->openSearch();
        list->findChild<QLineEdit*>("InboxSearchField")->setText(QStringLiteral("sevil"));
        QVERIFY(!f.shell->run(Command::NextConversation));
        QVERIFY(f.shell->run(Command::PreviousConversation));
        QCOMPARE(selected(), 1);
    }

    // Tab shows where it is on every icon button: the inbox header, the chat header and the
    // composer row draw a mark once the keyboard brings the focus to them.
    void iconButtonsShowTheKeyboardFocus() {
        ScriptedShell f(conversations());
        f.shell->setStyleSheet(theme::styleSheet());
        QVERIFY(activate(f.shell.get()));
        f.shell->openConversation(f.shell->conversations().at(0).toObject());
        QTRY_VERIFY(f.shell->activePane() && f.shell->activePane()->findChild<ChatComposer*>());
        QStringList checked, unmarked;
        for (QToolButton* button : f.shell->findChildren<QToolButton*>()) {
            if (!button->isVisibleTo(f.shell.get()) || !(button->focusPolicy() & Qt::TabFocus))
                continue;
            const QImage before = button->grab().toImage();
            button->setFocus(Qt::TabFocusReason);
            QVERIFY(button->hasFocus());
            checked << button->accessibleName();
            if (button->grab().toImage() == before)
                unmarked << button->accessibleName();
        }
        for (const char* name : {"Refresh", "Visitor details", "Chat actions", "Attach file", "Emoji"})
            QVERIFY2(checked.contains(QLatin1String(name)), name);
        QCOMPARE(unmarked, QStringList());
    }

    // A letter typed in the list starts the reply; without a composer it stays in the list.
    void typingInTheListWritesInTheComposer() {
        ScriptedShell f(conversations());
        QVERIFY(activate(f.shell.get()));
        auto* view = f.shell->findChild<InboxView*>();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_H);
        QCOMPARE(QApplication::focusWidget(), view);

        f.shell->openConversation(f.shell->conversations().at(0).toObject());
        ChatPane* pane = f.shell->activePane();
        QVERIFY(pane);
        QTRY_VERIFY(pane->findChild<ChatComposer*>());
        view->setFocus();
        QTest::keyClicks(view, QStringLiteral("Hi"));
        ComposerField* field = pane->findChild<ChatComposer*>()->row()->field();
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->text(), QStringLiteral("Hi"));

        view->setFocus();
        QVERIFY(f.shell->run(shortcuts::Command::FocusComposer));
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // The field holds a draft: letters typed in the list, and a key that focuses the field,
    // add to its end and never select it (a selection would be replaced by the next letter).
    void typingInTheListAddsToTheDraft() {
        ScriptedShell f(conversations());
        QVERIFY(activate(f.shell.get()));
        f.shell->openConversation(f.shell->conversations().at(0).toObject());
        QTRY_VERIFY(f.shell->activePane()->findChild<ChatComposer*>());
        ComposerField* field = f.shell->activePane()->findChild<ChatComposer*>()->row()->field();
        field->setText(QStringLiteral("Thanks for waiting"));
        field->setCursorPosition(0);
        auto* view = f.shell->findChild<InboxView*>();
        view->setFocus();
        QTest::keyClicks(view, QStringLiteral("Xyz"));
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->text(), QStringLiteral("Thanks for waitingXyz"));

        view->setFocus();
        QTest::keyClick(f.shell.get(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), field);
        QVERIFY(!field->hasSelectedText());
        QTest::keyClicks(field, QStringLiteral("!"));
        QCOMPARE(field->text(), QStringLiteral("Thanks for waitingXyz!"));
        // No draft is left behind for the next test.
        field->clear();
    }

    // The poll brings new and changed rows: the search stays applied, rows are updated in
    // place (no reset, which would flash), and the rows on screen stay where they were.
    void theSearchStaysAppliedThroughPolls() {
        ScriptedShell f(manyShops(80, 1000));
        auto* list = f.shell->findChild<InboxList*>();
        auto* field = list->findChild<QLineEdit*>("InboxSearchField");
        auto* view = list->view();
        list->openSearch();
        field->setText(QStringLiteral("VISITOR 99"));
        QCOMPARE(list->rowModel()->rowCount(), 1 + 10); // the header, then 999 down to 990
        QCOMPARE(list->searchCountText(), QStringLiteral("10 matches"));
        field->setText(QStringLiteral("shop"));
        QCOMPARE(list->searchCountText(), QStringLiteral("80 matches"));

        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        const qint64 topId = view->indexAt(QPoint(1, 1)).data(InboxModel::IdRole).toLongLong();
        QSignalSpy resets(list->rowModel(), &QAbstractItemModel::modelReset);
        f.list.body = manyShops(81, 1001);
        await(f.shell->refresh(true));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(list->searchText(), QStringLiteral("shop"));
        QCOMPARE(list->searchCountText(), QStringLiteral("81 matches"));
        QCOMPARE(view->indexAt(QPoint(1, 1)).data(InboxModel::IdRole).toLongLong(), topId);

        field->setText(QStringLiteral("nobody"));
        QCOMPARE(list->searchCountText(), QStringLiteral("No matches"));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!list->isSearchOpen());
        QCOMPARE(list->searchText(), QString());
        QCOMPARE(list->rowModel()->rowCount(), 82);
    }

    // Every successful poll sets the number; opening a chat lowers it in the same step as the
    // row; sign-out takes it away.
    void theUnreadNumberFollowsPollsReadingAndSignOut() {
        MemoryLauncherBadge* launcher = &installLauncher();
        ScriptedShell f(conversations(), 1280);
        QCOMPARE(launcher->count, 2);
        QCOMPARE(f.shell->window()->windowTitle(), QStringLiteral("(2) Tamsorel"));

        f.list.body = conversations(0, 1);
        await(f.shell->refresh());
        QCOMPARE(launcher->count, 1);
        QCOMPARE(f.shell->window()->windowTitle(), QStringLiteral("(1) Tamsorel"));

        f.list.body = conversations(4, 1);
        await(f.shell->refresh());
        QCOMPARE(launcher->count, 2);
        f.shell->openConversation(f.shell->conversations().at(2).toObject());
        QCOMPARE(launcher->count, 1);
        QCOMPARE(f.shell->window()->windowTitle(), QStringLiteral("(1) Tamsorel"));

        // Under the closed chats' filter the number is not counted again: it stays as it was.
        f.shell->onFilter(QStringLiteral("closed"));
        QTRY_VERIFY(!f.shell->isRefreshing() && f.shell->filter() == QStringLiteral("closed"));
        QCOMPARE(launcher->count, 1);
        f.shell->onFilter(QStringLiteral("open"));
        QTRY_VERIFY(!f.shell->isRefreshing());
        QCOMPARE(launcher->count, 2);
        f.shell->openConversation(f.shell->conversations().at(2).toObject());
        QCOMPARE(launcher->count, 1);

        // A failing poll keeps the number; a refusal-free sign-out takes it away.
        f.list.status = 500;
        await(f.shell->refresh());
        QCOMPARE(launcher->count, 1);
        await(f.shell->logout());
        QCOMPARE(launcher->count, 0);
        QCOMPARE(f.shell->window()->windowTitle(), QStringLiteral("Tamsorel"));
    }
};

QTEST_MAIN(HomeKeyboardTest)
#include "home_keyboard_test.moc"
