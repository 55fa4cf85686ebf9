// Bulk close and delete from the inbox against a real HTTP server: the confirmation, the
// chunks in selection order, the refresh afterwards and what the agent is told.
#include "api/Api.h"
#include "inbox/InboxList.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"
#include "ui/ConfirmDialog.h"
#include "ui/Snack.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;

namespace {

QJsonArray conversations(int count) {
    QJsonArray list;
    for (int id = 1; id <= count; ++id)
        list.append(
            QJsonObject{{"id", id}, {"status", "open"}, {"visitor_name", QStringLiteral("V%1").arg(id)}});
    return list;
}

QList<qint64> idsSent(const TestHttpServer::Request& request) {
    QList<qint64> ids;
    for (const QJsonValue id :
         QJsonDocument::fromJson(request.body).object().value(QStringLiteral("ids")).toArray())
        ids.append(id.toInteger());
    return ids;
}

// An inbox in a window, with callbacks that write down what they were asked and when.
struct Inbox {
    explicit Inbox(TestHttpServer& server, int count = 100) {
        window.resize(380, 700);
        list = new InboxList(&window);
        list->resize(window.size());
        list->setCallbacks({
            .onFilter = {},
            .onRefresh = [this, &server]() -> QCoro::Task<void> {
                log.append(QStringLiteral("refresh after %1 requests").arg(server.requests().size()));
                co_return;
            },
            .onOpen = {},
            .onBulkApplied =
                [this, &server](const QString& action, const QList<qint64>& ids) {
                    log.append(QStringLiteral("%1 %2 after %3 requests")
                                   .arg(action)
                                   .arg(ids.size())
                                   .arg(server.requests().size()));
                },
        });
        list->setInputs({conversations(count), false, QStringLiteral("open"), std::nullopt});
        window.show();
    }

    // The dialog that `bulk` put up.
    ConfirmDialog* dialog() const { return list->findChild<ConfirmDialog*>(); }

    QWidget window;
    QPointer<InboxList> list;
    QStringList log;
};

} // namespace

class InboxBulkTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHttpServer> server;

private slots:
    void init() { server = startScriptedService(QStringLiteral("tok")); }
    void cleanup() { server.reset(); }

    void confirmedAction_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("path");
        QTest::newRow("close 1") << "close" << 1 << "Close 1 chat?"
                                 << "Selected chats will be marked closed."
                                 << "Closed 1 chat"
                                 << "/api/conversations/bulk-close";
        QTest::newRow("delete 3") << "delete" << 3 << "Delete 3 chats?"
                                  << "This permanently deletes the selected conversations."
                                  << "Deleted 3 chats"
                                  << "/api/conversations/bulk-delete";
    }
    void confirmedAction() {
        QFETCH(QString, action);
        QFETCH(int, count);
        Inbox inbox(*server);
        for (int id = 1; id <= count; ++id)
            inbox.list->toggle(id);

        auto running = inbox.list->bulk(action);
        ConfirmDialog* dialog = inbox.dialog();
        QVERIFY(dialog);
        QTEST(dialog->titleText(), "title");
        QTEST(dialog->bodyText(), "text");
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->confirmButton()->text(),
                 action == QLatin1String("delete") ? QStringLiteral("Delete") : QStringLiteral("Close"));
        // Delete is red; close keeps the accent.
        QCOMPARE(dialog->confirmButton()->styleSheet().contains(QLatin1String("#dc2626")),
                 action == QLatin1String("delete"));
        dialog->confirmButton()->click();
        await(std::move(running));

        QCOMPARE(inbox.log, (QStringList{QStringLiteral("%1 %2 after 0 requests").arg(action).arg(count),
                                         QStringLiteral("refresh after 1 requests")}));
        QVERIFY(inbox.list->selection().isEmpty());
        QTEST(Snack::currentText(inbox.list), "snack");
        QCOMPARE(server->requests().size(), 1);
        QTEST(QString::fromLatin1(server->requests()[0].path), "path");
        QCOMPARE(server->requests()[0].header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(idsSent(server->requests()[0]).size(), count);
    }

    // A right-click on a row offers Open, Close and Delete; Close and Delete act on that one
    // chat as the bulk actions do, whatever is selected.
    void aRowsMenuActsOnThatChat() {
        Inbox inbox(*server, 5);
        QStringList opened;
        InboxCallbacks callbacks = inbox.list->currentCallbacks();
        callbacks.onOpen = [&opened](const QJsonObject& record) {
            opened << QString::number(record.value(QStringLiteral("id")).toInt());
        };
        inbox.list->setCallbacks(callbacks);
        inbox.list->toggle(1);
        const auto menuOn = [&inbox](int id) {
            InboxView* view = inbox.list->view();
            const QModelIndex index = inbox.list->rowModel()->index(inbox.list->rowModel()->rowOfId(id), 0);
            const QPoint at = view->visualRect(index).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &event);
            return inbox.list->findChild<QMenu*>();
        };
        const auto titles = [](QMenu* menu) {
            QStringList result;
            for (QAction* action : menu->actions())
                result << action->text();
            return result;
        };

        QPointer<QMenu> menu = menuOn(3);
        QVERIFY(menu);
        QCOMPARE(titles(menu), (QStringList{"Open", "Close", "Delete"}));
        menu->actions().at(0)->trigger();
        QCOMPARE(opened, QStringList{"3"});
        menu->close();
        QTRY_VERIFY(!menu);

        menu = menuOn(4);
        menu->actions().at(1)->trigger();
        QTRY_VERIFY(inbox.dialog());
        QCOMPARE(inbox.dialog()->titleText(), QStringLiteral("Close 1 chat?"));
        inbox.dialog()->confirmButton()->click();
        QTRY_COMPARE(server->requests().size(), 1);
        QCOMPARE(QString::fromLatin1(server->requests()[0].path),
                 QStringLiteral("/api/conversations/bulk-close"));
        QCOMPARE(idsSent(server->requests()[0]), QList<qint64>{4});
        QCOMPARE(inbox.list->selection(), QList<qint64>{1});
    }

    // 95 ids go out as 40, 40 and 15, in the order they were selected, one after the other.
    void chunksInSelectionOrder() {
        Inbox inbox(*server);
        QList<qint64> order;
        for (int id = 95; id >= 1; --id)
            order.append(id % 2 ? id : 96 - id);
        for (const qint64 id : order)
            inbox.list->toggle(id);
        QCOMPARE(inbox.list->selection(), order);

        auto running = inbox.list->bulk(QStringLiteral("close"));
        inbox.dialog()->confirmButton()->click();
        await(std::move(running));

        const auto& sent = server->requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(idsSent(sent[0]), order.mid(0, 40));
        QCOMPARE(idsSent(sent[1]), order.mid(40, 40));
        QCOMPARE(idsSent(sent[2]), order.mid(80));
        QCOMPARE(inbox.log.last(), QStringLiteral("refresh after 3 requests"));
        QCOMPARE(Snack::currentText(inbox.list), QStringLiteral("Closed 95 chats"));
    }

    // A failed chunk stops the rest; the list is refreshed and the agent told why.
    void failedChunk() {
        Inbox inbox(*server);
        for (int id = 1; id <= 95; ++id)
            inbox.list->toggle(id);
        server->enqueue(Reply{});
        server->enqueue(Reply{.status = 422, .body = R"({"message":"Too many at once"})"});

        auto running = inbox.list->bulk(QStringLiteral("delete"));
        inbox.dialog()->confirmButton()->click();
        await(std::move(running));

        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(inbox.log, (QStringList{QStringLiteral("delete 95 after 0 requests"),
                                         QStringLiteral("refresh after 2 requests")}));
        QCOMPARE(Snack::currentText(inbox.list),
                 QStringLiteral("Could not confirm on server — refreshed. Too many at once"));
        QVERIFY(inbox.list->selection().isEmpty());
    }

    // Cancel, and any other way of closing the dialog, keeps the selection and sends nothing.
    void declined_data() {
        QTest::addColumn<bool>("viaCancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("dialog closed") << false;
    }
    void declined() {
        QFETCH(bool, viaCancel);
        Inbox inbox(*server);
        inbox.list->toggle(3);
        inbox.list->toggle(1);
        auto running = inbox.list->bulk(QStringLiteral("delete"));
        if (viaCancel)
            inbox.dialog()->cancelButton()->click();
        else
            inbox.dialog()->close();
        await(std::move(running));
        QCOMPARE(inbox.list->selection(), (QList<qint64>{3, 1}));
        QVERIFY(inbox.log.isEmpty());
        QVERIFY(server->requests().isEmpty());
        QVERIFY(inbox.list->selecting());
    }

    // Enter in the question of a destructive action answers no.
    void enterDoesNotDelete() {
        Inbox inbox(*server);
        inbox.list->toggle(1);
        auto running = inbox.list->bulk(QStringLiteral("delete"));
        QVERIFY(inbox.dialog()->cancelButton()->isDefault());
        QTest::keyClick(inbox.dialog(), Qt::Key_Return);
        await(std::move(running));
        QVERIFY(server->requests().isEmpty());
        QVERIFY(inbox.log.isEmpty());
        QCOMPARE(inbox.list->selection(), QList<qint64>{1});
    }

    // Rows that leave the list while the question is open are not acted on.
    void onlyWhatIsStillOnShowIsActedOn() {
        Inbox inbox(*server, 5);
        inbox.list->toggle(2);
        inbox.list->toggle(4);
        auto running = inbox.list->bulk(QStringLiteral("delete"));
        inbox.list->setInputs({conversations(3), false, QStringLiteral("open"), std::nullopt});
        inbox.dialog()->confirmButton()->click();
        await(std::move(running));
        QCOMPARE(inbox.log.value(0), QStringLiteral("delete 1 after 0 requests"));
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(idsSent(server->requests()[0]), QList<qint64>{2});
        QCOMPARE(Snack::currentText(inbox.list), QStringLiteral("Deleted 1 chat"));
    }

    // After the question is declined, Escape still leaves selection mode.
    void escapeAfterTheDialog() {
        Inbox inbox(*server);
        inbox.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&inbox.window));
        inbox.list->toggle(1);
        QPushButton* remove = nullptr;
        for (QPushButton* button : inbox.list->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("Delete"))
                remove = button;
        }
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_VERIFY(inbox.dialog() && inbox.dialog()->isVisible());
        QTest::keyClick(inbox.dialog(), Qt::Key_Escape);
        QTRY_VERIFY(!inbox.dialog());
        QVERIFY(inbox.list->selecting());
        // The window system gives the window back its focus.
        inbox.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&inbox.window));
        QTRY_VERIFY(QApplication::focusWidget() && inbox.list->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!inbox.list->selecting());
    }

    // A list that leaves the screen while its requests run: they are still sent; success
    // still refreshes, a failure ends quietly without one.
    void listGoneDuringRequests_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("success") << 200
                                 << QStringList{"close 45 after 0 requests", "refresh after 2 requests"};
        QTest::newRow("failure") << 500 << QStringList{"close 45 after 0 requests"};
    }
    void listGoneDuringRequests() {
        QFETCH(int, status);
        Inbox inbox(*server);
        for (int id = 1; id <= 45; ++id)
            inbox.list->toggle(id);
        server->enqueue(Reply{.delayBeforeHeadMs = 100});
        server->enqueue(Reply{.status = status});
        auto running = inbox.list->bulk(QStringLiteral("close"));
        inbox.dialog()->confirmButton()->click();
        QTRY_COMPARE(server->requests().size(), 1);
        delete inbox.list;
        await(std::move(running));
        QCOMPARE(server->requests().size(), 2);
        QTEST(inbox.log, "log");
    }
};

QTEST_MAIN(InboxBulkTest)
#include "inbox_bulk_test.moc"
