// The inbox list on screen: gestures, selection mode, the body's states, pull-to-refresh and
// updates that repaint nothing when nothing changed.
#include "inbox/FilterPill.h"
#include "inbox/InboxList.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxView.h"
#include "support/Fixtures.h"
#include "support/PaintCounter.h"
#include "support/TestHttpServer.h"
#include "ui/AvatarColor.h"
#include "ui/ImageLoader.h"
#include "ui/ProgressRing.h"
#include "ui/Theme.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// A record assigned to user 1, so it is not waiting. The unread count cycles with the id (1 gives
// 1, 2 gives 2, 3 gives 0), and the last message is `id` minutes old, so id 1 is the newest. The
// time is taken from the clock at each call: two calls for the same id can differ by a second, and
// a test that needs identical records has to keep the first result.
QJsonObject conversation(int id, const char* status = "open") {
    return QJsonObject{
        {"id", id},
        {"status", status},
        {"visitor_name", QStringLiteral("Visitor %1").arg(id)},
        {"assigned_user_id", 1},
        {"unread_count", id % 3},
        {"last_message_at", QDateTime::currentDateTimeUtc().addSecs(-60LL * id).toString(Qt::ISODate)},
        {"domain", "shop.example.com"},
        {"country", "Italy"}};
}

// Ids run upwards from 1, so the record with a given id sits at index id - 1. A count of 0 gives
// an empty array.
QJsonArray conversations(int count, const char* status = "open") {
    QJsonArray list;
    for (int id = 1; id <= count; ++id)
        list.append(conversation(id, status));
    return list;
}

// An inbox in a window whose callbacks write down what they were asked.
struct Inbox {
    // The callbacks capture `this`, so an Inbox has to stay where it was built and must not be
    // copied or moved. The window is shown and exposed before the constructor ends, because the
    // tests read row rectangles and send mouse events to it straight away.
    Inbox() {
        list.resize(360, 640);
        list.setCallbacks({
            .onFilter = [this](const QString& filter) { asked.append(QStringLiteral("filter ") + filter); },
            .onRefresh = [this]() -> QCoro::Task<void> {
                asked.append(QStringLiteral("refresh"));
                // Keeps the refresh running long enough for a test to see it in progress. Under
                // the 0.02 scale from init() the two seconds come to 40 ms.
                co_await QCoro::sleepFor(Timing::scaled(std::chrono::milliseconds(2000)));
            },
            .onOpen =
                [this](const QJsonObject& record) {
                    asked.append(QStringLiteral("open %1").arg(record.value("id").toInt()));
                },
            .onBulkApplied = {},
        });
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
    }

    // Hands the list a full set of inputs, as its owner would, then runs the pending events so
    // that the caller can check the outcome at once. Arguments left out fall back to the defaults:
    // a call without a filter goes back to "open" and one without `selectedId` has no conversation
    // open.
    void show(const QJsonArray& records, const QString& filter = QStringLiteral("open"), bool loading = false,
              std::optional<qint64> selectedId = std::nullopt) {
        list.setInputs({records, loading, filter, selectedId});
        QCoreApplication::processEvents();
    }

    // The centre of the first row showing `id` (-1: the first record without id).
    QPoint rowCentre(qint64 id) const {
        // Walks the model rather than the records, since section headers take up rows too. The
        // point is in viewport coordinates, which is what the mouse helpers need together with
        // viewport(). When no row matches the result is a null point.
        const InboxModel* model = list.rowModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const InboxModel::Row& item = model->rowAt(row);
            if (item.kind == InboxModel::Kind::Conversation &&
                (id < 0 ? !item.entry->id : item.entry->id == id))
                return list.view()->visualRect(model->index(row, 0)).center();
        }
        return {};
    }
    // Row 0 is the section header, so this needs at least one conversation on show.
    QPoint headerCentre() const { return list.view()->visualRect(list.rowModel()->index(0, 0)).center(); }
    QWidget* viewport() const { return list.view()->viewport(); }

    // Finds a descendant by accessible name or by object name, whichever matches first. The result
    // is null when nothing matches, and the tests use it unchecked, so renaming a button in the
    // list makes them crash instead of fail.
    template <typename T> T* child(const QString& name) const {
        for (T* widget : list.findChildren<T*>()) {
            if (widget->accessibleName() == name || widget->objectName() == name)
                return widget;
        }
        return nullptr;
    }

    InboxList list;
    QStringList asked;
};

} // namespace

// Each test builds its own Inbox, so rows, selection and the `asked` log start empty. What the
// tests do share is the time scale in `fast`, the ImageLoader instance and the position of the
// mouse pointer.
class InboxListTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScaledTime> fast;

private slots:
    // Qt Test calls init() and cleanup() around every data row as well as every plain test, so a
    // test may drop or replace `fast` without affecting the next one.
    void init() { fast = std::make_unique<ScaledTime>(0.02); }
    void cleanup() { fast.reset(); }

    // `before` is toggled in order to build the selection, then one gesture is made on the row of
    // `id`, where -1 stands for the record without an id. The order in `after` counts: a newly
    // selected id goes to the end, so tapping 2 with {1} selected gives {1, 2}. `asked` lists the
    // callbacks the gesture must have caused.
    void gestures_data() {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<QStringList>("asked");
        using Ids = QList<qint64>;
        QTest::newRow("tap opens") << Ids{} << "tap" << qint64(2) << Ids{} << QStringList{"open 2"};
        QTest::newRow("long press starts selecting")
            << Ids{} << "hold" << qint64(2) << Ids{2} << QStringList{};
        QTest::newRow("ctrl-click starts selecting")
            << Ids{} << "ctrl" << qint64(2) << Ids{2} << QStringList{};
        QTest::newRow("tap while selecting adds, never opens")
            << Ids{1} << "tap" << qint64(2) << Ids{1, 2} << QStringList{};
        QTest::newRow("tap while selecting removes")
            << Ids{1, 2} << "tap" << qint64(1) << Ids{2} << QStringList{};
        // The press toggles 1 off and nothing is left selected. If the release were then taken for
        // a tap as well, it would ask to open 1, which the empty `asked` column rules out.
        QTest::newRow("long press on the last selected ends selecting")
            << Ids{1} << "hold" << qint64(1) << Ids{} << QStringList{};
        QTest::newRow("ctrl-click while selecting toggles")
            << Ids{1, 3} << "ctrl" << qint64(3) << Ids{1} << QStringList{};
        QTest::newRow("no id: tap opens nothing") << Ids{} << "tap" << qint64(-1) << Ids{} << QStringList{};
        QTest::newRow("no id: long press selects nothing")
            << Ids{} << "hold" << qint64(-1) << Ids{} << QStringList{};
        QTest::newRow("no id: tap while selecting")
            << Ids{1} << "tap" << qint64(-1) << Ids{1} << QStringList{};
    }
    void gestures() {
        QFETCH(QList<qint64>, before);
        QFETCH(QString, gesture);
        QFETCH(qint64, id);
        Inbox inbox;
        QJsonArray records = conversations(4);
        // The id is a string here, which has to count as no id at all. The records are now 1,
        // none, 2, 3, 4, so the row without an id has neighbours on both sides.
        records.insert(1, QJsonObject{{"status", "open"}, {"visitor_name", "Nobody"}, {"id", "n/a"}});
        inbox.show(records);
        for (const qint64 selected : before)
            inbox.list.toggle(selected);

        const QPoint at = inbox.rowCentre(id);
        // A null point would mean that the row was not found, and the gesture would then land in
        // the corner of the viewport.
        QVERIFY(!at.isNull());
        if (gesture == QLatin1String("tap")) {
            QTest::mouseClick(inbox.viewport(), Qt::LeftButton, {}, at);
        } else if (gesture == QLatin1String("ctrl")) {
            QTest::mouseClick(inbox.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        } else {
            QTest::mousePress(inbox.viewport(), Qt::LeftButton, {}, at);
            // Three times the long-press time and 20 ms more, so that the timer has surely fired
            // before the button is let go. The release must then do nothing: taken as a tap, it
            // would toggle the row just selected off again.
            QTest::qWait(static_cast<int>(InboxView::longPressTime().count()) * 3 + 20);
            QTest::mouseRelease(inbox.viewport(), Qt::LeftButton, {}, at);
        }
        QTEST(inbox.list.selection(), "after");
        QTEST(inbox.asked, "asked");
    }

    // A press that is let go before the long-press time is a tap.
    void shortPressIsATap() {
        // The release below comes 50 ms after the press. With time scaled down, the long-press
        // time could run out within those 50 ms and the press would count as a long one.
        fast.reset(); // the platform's real long-press time
        Inbox inbox;
        inbox.show(conversations(3));
        QTest::mousePress(inbox.viewport(), Qt::LeftButton, {}, inbox.rowCentre(3));
        QTest::mouseRelease(inbox.viewport(), Qt::LeftButton, {}, inbox.rowCentre(3), 50);
        QCOMPARE(inbox.asked, QStringList{"open 3"});
        QVERIFY(!inbox.list.selecting());
    }

    void selectAllInSection_data() {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("allBefore");
        QTest::addColumn<QList<qint64>>("after");
        using Ids = QList<qint64>;
        // The third record has no id. It is skipped when selecting and does not keep the section
        // from counting as fully selected.
        const QString section = QStringLiteral(R"([{"id":1},{"id":2},{"status":"open"},{"id":3}])");
        QTest::newRow("none selected: all, in list order") << Ids{} << section << false << Ids{1, 2, 3};
        // Ids already selected keep their place: {5, 2} gains 1 and 3 at the end, and 2 is not
        // added twice.
        QTest::newRow("some selected: the rest appended") << Ids{5, 2} << section << false << Ids{5, 2, 1, 3};
        // With 1, 2 and 3 all selected the same call takes them out and leaves 5, which belongs to
        // no record of this section.
        QTest::newRow("all selected: deselect them, keep others")
            << Ids{3, 5, 1, 2} << section << true << Ids{5};
        // The 7 is not even an object. With no id to select, the section does not count as all
        // selected, since otherwise "all" would be true of nothing.
        QTest::newRow("section without ids does nothing")
            << Ids{5} << R"([{"status":"open"},7])" << false << Ids{5};
        QTest::newRow("empty section") << Ids{} << "[]" << false << Ids{};
    }
    // No records are shown in this test. That lets the selection hold 5, an id without a row;
    // setting inputs would drop it, as selectionKeepsToTheRowsOnShow() checks.
    void selectAllInSection() {
        QFETCH(QList<qint64>, before);
        QFETCH(QString, section);
        Inbox inbox;
        for (const qint64 id : before)
            inbox.list.toggle(id);
        const QJsonArray records = QJsonDocument::fromJson(section.toUtf8()).array();
        QTEST(inbox.list.sectionAllSelected(records), "allBefore");
        inbox.list.toggleSelectAllInSection(records);
        QTEST(inbox.list.selection(), "after");
    }

    // In selection mode the section header is a select-all row; outside it is just a label.
    void headerTap() {
        Inbox inbox;
        inbox.show(conversations(3));
        QTest::mouseClick(inbox.viewport(), Qt::LeftButton, {}, inbox.headerCentre());
        QVERIFY(!inbox.list.selecting());
        // From {2} the first header tap adds the rest, giving {2, 1, 3}. Now everything in the
        // section is selected, so the second tap removes all three, and an empty selection ends
        // selection mode.
        inbox.list.toggle(2);
        QTest::mouseClick(inbox.viewport(), Qt::LeftButton, {}, inbox.headerCentre());
        QCOMPARE(inbox.list.selection(), (QList<qint64>{2, 1, 3}));
        QTest::mouseClick(inbox.viewport(), Qt::LeftButton, {}, inbox.headerCentre());
        QVERIFY(!inbox.list.selecting());
    }

    // Goes through the header's two states: the title, the buttons and the page of the stacked
    // second row must change together when selecting starts, and the Cancel button must bring the
    // first state back.
    void headerFollowsSelection() {
        Inbox inbox;
        inbox.show(conversations(3));
        auto* title = inbox.list.findChild<QLabel*>(QStringLiteral("InboxTitle"));
        auto* secondRow = inbox.list.findChild<QStackedWidget*>();
        QCOMPARE(title->text(), QStringLiteral("Inbox"));
        QVERIFY(inbox.child<QToolButton>(QStringLiteral("Refresh"))->isVisible());
        QVERIFY(!inbox.child<QToolButton>(QStringLiteral("Cancel"))->isVisible());
        QCOMPARE(secondRow->currentIndex(), 0);

        inbox.list.toggle(1);
        inbox.list.toggle(3);
        QCOMPARE(title->text(), QStringLiteral("2 selected"));
        QVERIFY(!inbox.child<QToolButton>(QStringLiteral("Refresh"))->isVisible());
        QVERIFY(inbox.child<QPushButton>(QStringLiteral("Close"))->isVisible());
        QVERIFY(inbox.child<QPushButton>(QStringLiteral("Delete"))->isVisible());
        // child() may have matched on the object name, so the tooltip is checked by itself.
        QCOMPARE(inbox.child<QToolButton>(QStringLiteral("Cancel"))->toolTip(), QStringLiteral("Cancel"));
        QCOMPARE(secondRow->currentWidget()->objectName(), QStringLiteral("SelectionHint"));
        QCOMPARE(qobject_cast<QLabel*>(secondRow->currentWidget())->text(),
                 QStringLiteral("Tap chats to select · long-press also works"));

        inbox.child<QToolButton>(QStringLiteral("Cancel"))->click();
        QVERIFY(!inbox.list.selecting());
        QCOMPARE(title->text(), QStringLiteral("Inbox"));
    }

    void chips() {
        Inbox inbox;
        inbox.show(conversations(2), QStringLiteral("closed"));
        auto* open = inbox.child<FilterPill>(QStringLiteral("Open"));
        auto* closed = inbox.child<FilterPill>(QStringLiteral("Closed"));
        QVERIFY(!open->isSelected());
        QVERIFY(closed->isSelected());
        closed->click(); // the current chip asks too
        QTest::mouseClick(inbox.child<FilterPill>(QStringLiteral("All")), Qt::LeftButton);
        // Both clicks are logged in order, with the filter in lower case as the owner receives it,
        // not as the chip is labelled.
        QCOMPARE(inbox.asked, (QStringList{"filter closed", "filter all"}));
        // The test plays the owner here and answers the request by setting the filter that was
        // asked for.
        inbox.show(conversations(2), QStringLiteral("all"));
        QVERIFY(inbox.child<FilterPill>(QStringLiteral("All"))->isSelected());
        // The level moves to its end value over time, hence the waiting comparisons; isSelected()
        // above is already right at once.
        QTRY_COMPARE(inbox.child<FilterPill>(QStringLiteral("All"))->selectedLevel(), 1.0);
        QTRY_COMPARE(closed->selectedLevel(), 0.0);
    }

    // A negative count stands for that many closed conversations, so -2 means two closed ones.
    // `rows` counts the section header too: two conversations make three rows.
    void body_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("body");
        QTest::addColumn<int>("rows");
        QTest::newRow("loading an empty list: ring")
            << 0 << true << "open" << int(InboxView::Body::Loading) << 0;
        QTest::newRow("empty: No conversations") << 0 << false << "open" << int(InboxView::Body::Empty) << 0;
        QTest::newRow("loading with rows: rows") << 2 << true << "open" << int(InboxView::Body::Rows) << 3;
        // There are records, but none passes the filter. That is not the Empty state: the body
        // stays on Rows with nothing in it.
        QTest::newRow("only closed under Open: blank")
            << -2 << false << "open" << int(InboxView::Body::Rows) << 0;
    }
    void body() {
        QFETCH(int, count);
        QFETCH(bool, loading);
        QFETCH(QString, filter);
        Inbox inbox;
        inbox.show(count < 0 ? conversations(-count, "closed") : conversations(count), filter, loading);
        QTEST(int(inbox.list.view()->body()), "body");
        QTEST(inbox.list.rowModel()->rowCount(), "rows");
        auto* ring = inbox.viewport()->findChildren<ProgressRing*>().value(0);
        QCOMPARE(ring->isVisible(), inbox.list.view()->body() == InboxView::Body::Loading);
    }

    // Scrolling up past the top starts one refresh, with a ring until it completes; also on
    // an empty list, never while the loading ring shows.
    void pullToRefresh_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("rows") << 5 << false << 1;
        QTest::newRow("no conversations") << 0 << false << 1;
        // Starts from the same empty list as the row above; only `loading` differs, and it must
        // keep the pull from starting anything.
        QTest::newRow("loading ring") << 0 << true << 0;
    }
    void pullToRefresh() {
        QFETCH(int, count);
        QFETCH(bool, loading);
        QFETCH(int, refreshes);
        Inbox inbox;
        inbox.show(conversations(count), QStringLiteral("open"), loading);
        // A positive y scrolls up, and ScrollUpdate marks the event as part of a touchpad gesture.
        // It goes straight to the viewport, so the pointer's real position plays no part.
        const auto wheel = [&](int pixels) {
            QWheelEvent event(QPointF(50, 50), inbox.viewport()->mapToGlobal(QPointF(50, 50)),
                              QPoint(0, pixels), QPoint(0, pixels * 2), Qt::NoButton, Qt::NoModifier,
                              Qt::ScrollUpdate, false);
            QCoreApplication::sendEvent(inbox.viewport(), &event);
        };
        wheel(60);
        QCOMPARE(inbox.asked.size(), 0); // not past the threshold yet
        // The pulls add up: 60 is too little, 60 + 70 = 130 is enough. As pullPauses() shows that
        // 100 is too little as well, the threshold lies between 100 and 130, and changing it
        // outside that range breaks one of the two tests.
        wheel(70);
        wheel(200); // a pull while the refresh runs starts nothing more
        QCOMPARE(inbox.asked.count(QStringLiteral("refresh")), refreshes);
        QCOMPARE(inbox.list.view()->isRefreshing(), refreshes > 0);
        // Waits for the onRefresh coroutine to finish its sleep. Without a refresh this holds at
        // once.
        QTRY_VERIFY(!inbox.list.view()->isRefreshing());
    }

    // A pull that pauses before the threshold starts over.
    void pullPauses() {
        Inbox inbox;
        inbox.show(conversations(5));
        QWheelEvent event(QPointF(50, 50), inbox.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(0, 100),
                          QPoint(0, 200), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(inbox.viewport(), &event);
        // Lets the pause run out with room to spare. The two pulls of 100 would make 200, well
        // past the threshold, if the first were still counted.
        QTest::qWait(static_cast<int>(Timing::scaled(InboxView::kPullPause).count()) * 3 + 20);
        QCoreApplication::sendEvent(inbox.viewport(), &event);
        QVERIFY(inbox.asked.isEmpty());
    }

    void keyboard() {
        Inbox inbox;
        inbox.show(conversations(3));
        inbox.list.view()->setFocus();
        // Row 1 is conversation 1, below the header, so one Down leads to 2.
        inbox.list.view()->setCurrentIndex(inbox.list.rowModel()->index(1, 0));
        QTest::keyClick(inbox.list.view(), Qt::Key_Down);
        QTest::keyClick(inbox.list.view(), Qt::Key_Return);
        QCOMPARE(inbox.asked, QStringList{"open 2"});
        // Space selects 2 and then 3. Return opened a row earlier, but now that a selection exists
        // it toggles the current row, 3, and leaves {2}. The log at the end still holds the single
        // open from before.
        QTest::keyClick(inbox.list.view(), Qt::Key_Space);
        QTest::keyClick(inbox.list.view(), Qt::Key_Down);
        QTest::keyClick(inbox.list.view(), Qt::Key_Space);
        QCOMPARE(inbox.list.selection(), (QList<qint64>{2, 3}));
        QTest::keyClick(inbox.list.view(), Qt::Key_Return); // toggles while selecting
        QCOMPARE(inbox.list.selection(), (QList<qint64>{2}));
        QTest::keyClick(inbox.list.view(), Qt::Key_Escape);
        QVERIFY(!inbox.list.selecting());
        QCOMPARE(inbox.asked, QStringList{"open 2"});
    }

    // The same list again changes nothing on screen; a changed record repaints its own row only.
    void updatesRepaintOnlyWhatChanged() {
        Inbox inbox;
        // The records are turned to text once and parsed anew for every call. That fixes their
        // times, which conversations() would take from the clock again, and gives the list equal
        // records that are separate objects, as a new server answer would.
        const QByteArray text = QJsonDocument(conversations(30)).toJson();
        inbox.show(QJsonDocument::fromJson(text).array());
        // The first paints have to be over before the counter starts, or they would be counted.
        QTest::qWait(50);
        PaintCounter counter(PaintCounter::Only{inbox.viewport()});

        inbox.show(QJsonDocument::fromJson(text).array());
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);

        QJsonArray changed = QJsonDocument::fromJson(text).array();
        // Index 2 is id 3, whose unread count goes from 0 to 9. Its model row is 3 because the
        // header takes row 0.
        QJsonObject third = changed[2].toObject();
        third.insert(QStringLiteral("unread_count"), 9);
        changed[2] = third;
        inbox.show(changed);
        QTRY_COMPARE(counter.paints, 1);
        const QRect row = inbox.list.view()->visualRect(inbox.list.rowModel()->index(3, 0));
        QCOMPARE(counter.region.boundingRect(), row);
    }

    // A row's time reads the same all day; the minute tick repaints a row only once its label
    // moves on, here from the time of day to the weekday as its time turns a day old.
    void theClockRepaintsOnlyTheRowsWhoseTimeMovedOn() {
        // The old scale has to end before the new one begins. At 0.002 a minute shrinks to 120 ms,
        // so several ticks fit into the test.
        fast.reset();
        const ScaledTime faster(0.002);
        Inbox inbox;
        QJsonArray records = conversations(3);
        // A day old in a second and a half, time enough for the set-up of even a slow build.
        const QDateTime turnsAt = QDateTime::currentDateTimeUtc().addMSecs(1500);
        QJsonObject turning = records[1].toObject();
        // Milliseconds are kept on purpose. Plain ISODate would cut off up to 999 ms, and the row
        // would turn a day old that much earlier, using up most of the margin.
        turning.insert(QStringLiteral("last_message_at"), turnsAt.addDays(-1).toString(Qt::ISODateWithMs));
        records[1] = turning;
        inbox.show(records);
        FrameWaiter frames(inbox.list.window());
        // Waits until the window has no more frames of its own to draw, so that the counter sees
        // only what the ticks cause.
        QVERIFY(frames.settle());
        auto* ticker = inbox.list.findChild<QTimer*>(QStringLiteral("clockTicker"));
        QVERIFY(ticker);
        QSignalSpy ticks(ticker, &QTimer::timeout);
        PaintCounter counter(PaintCounter::Only{inbox.viewport()});
        // If the turn came before the counter was in place, its repaint would go uncounted and the
        // wait below would time out. This check names the real cause instead.
        QVERIFY2(QDateTime::currentDateTimeUtc() < turnsAt, "the set-up took longer than the row's margin");

        // The tick after the turn paints that row alone; the ticks after it paint nothing.
        QTRY_COMPARE_WITH_TIMEOUT(counter.paints, 1, 10'000);
        QCOMPARE(counter.region.boundingRect(),
                 inbox.list.view()->visualRect(inbox.list.rowModel()->index(2, 0)));
        // Counting from here, at least three more ticks must pass with the number of paints still
        // at 1.
        const int ticked = static_cast<int>(ticks.size());
        QTRY_VERIFY(ticks.size() >= ticked + 3);
        QCOMPARE(counter.paints, 1);
    }

    // Updates keep the scroll position and the selection; a list that resets the rows puts
    // the same conversation back at the top.
    void scrollPositionStays() {
        Inbox inbox;
        QJsonArray records = conversations(200);
        inbox.show(records);
        inbox.list.toggle(150);
        QScrollBar* bar = inbox.list.view()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        const QModelIndex top = inbox.list.view()->indexAt(QPoint(1, 1));
        // The key names the row's content and survives a reset of the rows, while the row number
        // does not.
        const auto topKey = inbox.list.rowModel()->rowAt(top.row()).key;
        // The top row is usually cut off by the edge, so its top may be above the viewport.
        // Comparing this offset later catches a jump of less than one row.
        const int offset = inbox.list.view()->visualRect(top).top();

        // One record changes and the order stays, so the scroll bar must not move at all.
        QJsonObject changed = records[120].toObject();
        changed.insert(QStringLiteral("unread_count"), 4);
        records[120] = changed;
        const int before = bar->value();
        inbox.show(records);
        QCOMPARE(bar->value(), before);

        // In reverse order nearly every row gets a new number, so the bar's value may differ. What
        // must stay is the conversation at the top, its offset and the selected id.
        QJsonArray reversed;
        for (qsizetype i = records.size() - 1; i >= 0; --i)
            reversed.append(records[i]);
        inbox.show(reversed);
        const QModelIndex after = inbox.list.view()->indexAt(QPoint(1, 1));
        QCOMPARE(inbox.list.rowModel()->rowAt(after.row()).key, topKey);
        QCOMPARE(inbox.list.view()->visualRect(after).top(), offset);
        QCOMPARE(inbox.list.selection(), QList<qint64>{150});
    }

    // While the pointer is on the rows a poll's new order and new rows wait, and the rows on
    // screen show their new contents in place; a click opens the row that was under the
    // pointer when the button went down. The new order shows once the pointer leaves, or
    // rests.
    void rowsKeepTheirOrderUnderThePointer() {
        // The reset comes first because the assignment alone would build the new ScaledTime before
        // destroying the old one. The scale is slower than in the other tests so that the pointer
        // does not count as resting while the checks between two updates run.
        fast.reset();
        fast = std::make_unique<ScaledTime>(0.4);
        Inbox inbox;
        const auto shownIds = [&inbox] {
            QList<qint64> ids;
            for (int row = 0; row < inbox.list.rowModel()->rowCount(); ++row) {
                const InboxModel::Row& item = inbox.list.rowModel()->rowAt(row);
                if (item.kind == InboxModel::Kind::Conversation)
                    ids.append(item.entry->id.value_or(0));
            }
            return ids;
        };
        const auto nameOf = [&inbox](qint64 id) {
            const InboxModel* model = inbox.list.rowModel();
            return model->display(model->rowOfId(id)).name;
        };
        const QJsonArray records = conversations(4);
        inbox.show(records);
        const QPoint onTwo = inbox.rowCentre(2);
        QTest::mouseMove(inbox.viewport(), onTwo);

        // Conversation 2 gets a new name, and in the new order it moves from second to fourth
        // place behind the newcomer 9. The name must show at once, while the order and 9 have to
        // wait.
        QJsonObject renamed = conversation(2);
        renamed.insert(QStringLiteral("visitor_name"), QStringLiteral("Bea"));
        const QJsonArray resorted{conversation(9), conversation(3), conversation(1), renamed,
                                  conversation(4)};
        inbox.show(resorted);
        QCOMPARE(shownIds(), (QList<qint64>{1, 2, 3, 4}));
        QCOMPARE(inbox.rowCentre(2), onTwo);
        QCOMPARE(nameOf(2), QStringLiteral("Bea"));

        QTest::mousePress(inbox.viewport(), Qt::LeftButton, {}, onTwo);
        // An update arrives between press and release. Were it applied, another row could lie
        // under the pointer at the release and the click would open the wrong conversation.
        inbox.show(QJsonArray{conversation(4), renamed, conversation(9), conversation(3), conversation(1)});
        QTest::mouseRelease(inbox.viewport(), Qt::LeftButton, {}, onTwo);
        QCOMPARE(inbox.asked, QStringList{"open 2"});
        QCOMPARE(shownIds(), (QList<qint64>{1, 2, 3, 4}));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(inbox.viewport(), &leave);
        // The rows jump straight to the latest order that was held back; the one before it,
        // starting with 9, is never shown.
        QCOMPARE(shownIds(), (QList<qint64>{4, 2, 9, 3, 1}));

        // The pointer is back on a row, so the next order is held again. This time no Leave is
        // sent, and the order has to appear by itself once the pointer has rested.
        QTest::mouseMove(inbox.viewport(), inbox.rowCentre(9));
        inbox.show(resorted);
        QCOMPARE(shownIds(), (QList<qint64>{4, 2, 9, 3, 1}));
        QTRY_COMPARE(shownIds(), (QList<qint64>{9, 3, 1, 2, 4}));
        // The pointer goes away: the windows of the next tests do not open under it.
        QTest::mouseMove(&inbox.list, QPoint(inbox.list.width() + 100, inbox.list.height() + 100));
    }

    // The flag shows whole (a crop to a circle would lose its edges), and the waiting dot
    // covers neither the flag nor the initial.
    void theFlagShowsWholeAndTheWaitingDotCoversNothing() {
        QImage flag(60, 40, QImage::Format_RGB32);
        flag.fill(Qt::red);
        // Six columns of green on the left and of blue on the right mark the flag's edges, so that
        // each can be looked for by its colour in the picture of the list.
        for (int y = 0; y < flag.height(); ++y) {
            for (int x = 0; x < 6; ++x) {
                flag.setPixelColor(x, y, Qt::green);
                flag.setPixelColor(flag.width() - 1 - x, y, Qt::blue);
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        flag.save(&buffer, "PNG");
        TestHttpServer server;
        server.setHandler([png](const TestHttpServer::Request&) {
            return TestHttpServer::Reply{.body = png, .contentType = "image/png"};
        });
        const QString flagUrl = server.baseUrl() + QStringLiteral("/flag.png");
        QVERIFY(flagUrl.startsWith(QLatin1String("http")));
        ImageLoader::instance().request(flagUrl);
        // Each try asks for the same address again; the answer turns to Ready once the image has
        // been loaded.
        QTRY_COMPARE(ImageLoader::instance().request(flagUrl), ImageLoader::State::Ready);

        Inbox inbox;
        QJsonObject record = conversation(1);
        record.insert(QStringLiteral("flag_url"), flagUrl);
        // A name whose colour is not the accent of the dot and the time.
        record.insert(QStringLiteral("visitor_name"), QStringLiteral("Bea"));
        // Set up before the list is shown, so that the signal for the drawn size cannot come
        // unnoticed.
        QSignalSpy settled(&ImageLoader::instance(), &ImageLoader::settled);
        inbox.show(QJsonArray{record});
        // The first paint asks for the flag at the size it is drawn, which is decoded apart.
        inbox.viewport()->grab();
        QTRY_VERIFY(!settled.isEmpty());
        const QImage assigned = inbox.viewport()->grab().toImage();
        // Without an assigned user the conversation is waiting, which adds the dot. Nothing else
        // in the record changes, so near the avatar the two pictures differ only where the dot is.
        record.remove(QStringLiteral("assigned_user_id"));
        inbox.show(QJsonArray{record});
        const QImage waiting = inbox.viewport()->grab().toImage();

        // Compares the summed difference of the three channels, since scaling and smoothing shift
        // colours a little: (255, 0, 0) and (240, 20, 20) differ by 55 and still match.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   60;
        };
        const QColor avatar = avatarColor(QStringLiteral("Bea"));
        QVERIFY(avatar != theme::accent);
        // Grows to the smallest rectangle around all pixels in the avatar's colour. This finds the
        // avatar without knowing the row's layout.
        QRect avatarBox;
        for (int y = 0; y < assigned.height(); ++y) {
            for (int x = 0; x < assigned.width(); ++x) {
                if (near(assigned.pixelColor(x, y), avatar))
                    avatarBox |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!avatarBox.isEmpty());
        // The avatar with the flag and the dot that reach beyond it; the texts beside it change
        // too and are left out.
        const QRect around = avatarBox.adjusted(-4, -4, 4, 4);
        QRect flagBox, changed;
        int green = 0, blue = 0;
        // QRect's bottom() and right() are the last row and column inside it, hence `<=`.
        for (int y = around.top(); y <= around.bottom(); ++y) {
            for (int x = around.left(); x <= around.right(); ++x) {
                const QColor pixel = assigned.pixelColor(x, y);
                if (near(pixel, Qt::green) || near(pixel, Qt::blue) || near(pixel, Qt::red))
                    flagBox |= QRect(x, y, 1, 1);
                green += near(pixel, Qt::green) ? 1 : 0;
                blue += near(pixel, Qt::blue) ? 1 : 0;
                if (pixel != waiting.pixelColor(x, y))
                    changed |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY2(green > 4 && blue > 4, "both edges of the flag show");
        QVERIFY(!changed.isEmpty());
        // These are the boxes around the pixels, so the test is stricter than asking for no shared
        // pixel.
        QVERIFY(!changed.intersects(flagBox));
        // The initial stands in the middle of the avatar.
        const QRect initial(avatarBox.center() - QPoint(avatarBox.width() / 4, avatarBox.height() / 4),
                            avatarBox.size() / 2);
        QVERIFY(!changed.intersects(initial));
    }

    // The scroll bar's handle stands out from the list behind it by 3:1 at least.
    void theScrollHandleIsVisible() {
        Inbox inbox;
        // With this many rows the handle is much shorter than its track, so the two samples below
        // hit different things.
        inbox.show(conversations(200));
        QScrollBar* bar = inbox.list.view()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        const QImage image = inbox.list.grab().toImage();
        const int x = bar->mapTo(&inbox.list, bar->rect().center()).x();
        const int top = bar->mapTo(&inbox.list, QPoint(0, 0)).y();
        // Relative luminance as WCAG defines it, from 0 for black to 1 for white.
        const auto luminance = [](QColor colour) {
            const auto linear = [](qreal c) {
                return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
                   0.0722 * linear(colour.blueF());
        };
        // The list is scrolled to the top, so 12 pixels below the bar's upper end lies the handle,
        // and 12 above its lower end the empty track.
        const qreal handle = luminance(image.pixelColor(x, top + 12));
        const qreal track = luminance(image.pixelColor(x, top + bar->height() - 12));
        // The 0.05 on both sides belongs to the contrast formula. On a white track the handle's
        // luminance may be 0.30 at most: 1.05 / 0.35 = 3.
        QVERIFY2((std::max(handle, track) + 0.05) / (std::min(handle, track) + 0.05) >= 3.0,
                 qPrintable(QStringLiteral("%1 on %2")
                                .arg(image.pixelColor(x, top + 12).name(),
                                     image.pixelColor(x, top + bar->height() - 12).name())));
    }

    // New conversations above the rows on screen do not push them down; at the very top the
    // new rows are what the agent sees.
    void rowsArrivingAboveKeepTheViewStill() {
        Inbox inbox;
        QJsonArray records = conversations(100);
        inbox.show(records);
        InboxView* view = inbox.list.view();
        // Reads the entry of the top row, so that row has to be a conversation and not the header.
        // Scrolled halfway down, it is.
        const auto topId = [&] {
            return inbox.list.rowModel()->rowAt(view->indexAt(QPoint(1, 1)).row()).entry->id;
        };
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        const std::optional<qint64> reading = topId();
        const int offset = view->visualRect(view->indexAt(QPoint(1, 1))).top();
        // The new records end up as 1003, 1002, 1001 before the old ones. Their times are older
        // than the rest, but rows follow the order of the input.
        for (int id = 1001; id <= 1003; ++id)
            records.prepend(conversation(id));
        inbox.show(records);
        QCOMPARE(topId(), reading);
        QCOMPARE(view->visualRect(view->indexAt(QPoint(1, 1))).top(), offset);

        // At the very top the rule is reversed: holding on to the old first row would hide the new
        // one above the edge.
        bar->setValue(bar->minimum());
        records.prepend(conversation(2000));
        inbox.show(records);
        QCOMPARE(bar->value(), bar->minimum());
        QCOMPARE(inbox.list.rowModel()->rowAt(1).entry->id, std::optional<qint64>(2000));
        QVERIFY(view->visualRect(inbox.list.rowModel()->index(1, 0)).top() < view->viewport()->height());
    }

    // Conversations that leave the list, or move out of view, leave the selection: the count
    // and a bulk action cover only rows on show.
    void selectionKeepsToTheRowsOnShow() {
        Inbox inbox;
        inbox.show(conversations(4));
        for (const qint64 id : {2, 3, 4})
            inbox.list.toggle(id);
        QJsonArray next = conversations(4);
        // Removes id 2. After that index 2 is id 4, which is replaced by a closed copy and so
        // fails the "open" filter. Of {2, 3, 4} only 3 remains.
        next.removeAt(1);
        next[2] = conversation(4, "closed");
        inbox.show(next);
        QCOMPARE(inbox.list.selection(), QList<qint64>{3});
        QCOMPARE(inbox.list.findChild<QLabel*>(QStringLiteral("InboxTitle"))->text(),
                 QStringLiteral("1 selected"));
    }

    // A click on a chip gives it the focus without a ring; the keyboard's focus shows one.
    void focusRingOnlyForTheKeyboard() {
        Inbox inbox;
        inbox.show(conversations(2));
        // A widget reports focus only while its window is active.
        inbox.list.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&inbox.list));
        auto* open = inbox.child<FilterPill>(QStringLiteral("Open"));
        auto* closed = inbox.child<FilterPill>(QStringLiteral("Closed"));
        QTest::mouseClick(open, Qt::LeftButton);
        QVERIFY(open->hasFocus());
        QVERIFY(!open->showsFocusRing());
        // Tab moves on to the next chip, and this time the focus comes from the keyboard.
        QTest::keyClick(open, Qt::Key_Tab);
        QVERIFY(closed->hasFocus());
        QVERIFY(closed->showsFocusRing());
    }

    // Selecting and opening fade the row's background in and out.
    void highlightFades() {
        Inbox inbox;
        // Conversation 2 is the open one and 1 gets selected. Later 3 is opened instead, so in the
        // end 1 has kept its highlight, 2 has lost it and 3 has gained it.
        inbox.show(conversations(3), QStringLiteral("open"), false, 2);
        inbox.list.toggle(1);
        // Three times the fade and 30 ms more, so that no colour is sampled halfway.
        QTest::qWait(static_cast<int>(Timing::scaled(InboxViewState::kFade).count()) * 3 + 30);
        inbox.show(conversations(3), QStringLiteral("open"), false, 3);
        QTest::qWait(static_cast<int>(Timing::scaled(InboxViewState::kFade).count()) * 3 + 30);
        QImage shot = inbox.viewport()->grab().toImage();
        // Takes a pixel near the row's upper edge, 60 to the right of the centre and 37 above it.
        // If the rows become lower, check that this point is still inside the row and on plain
        // background.
        const auto background = [&](qint64 id) {
            return QColor(shot.pixel(inbox.rowCentre(id).x() + 60, inbox.rowCentre(id).y() - 37)).name();
        };
        QCOMPARE(background(1), QStringLiteral("#fff4f0"));
        QCOMPARE(background(2), QStringLiteral("#ffffff"));
        QCOMPARE(background(3), QStringLiteral("#fff4f0"));
    }
};

// Supplies main() with the application object the widgets need. The class is declared in this
// source file, so its moc output has to be included after it.
QTEST_MAIN(InboxListTest)
#include "inbox_list_test.moc"
