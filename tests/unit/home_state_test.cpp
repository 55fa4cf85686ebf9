// The home shell's pure decisions: the local effect of a bulk action and the badge labels.
#include "shell/HomeState.h"

#include <QJsonDocument>
#include <QTest>

using namespace tamsorel;

namespace {

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}
QJsonArray jsonList(const char* text) {
    return QJsonDocument::fromJson(text).array();
}
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
QString compact(const QJsonArray& list) {
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

using Ids = QList<qint64>;

} // namespace

class HomeStateTest : public QObject {
    Q_OBJECT
private slots:
    void bulkCounters_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Ids>("ids");
        QTest::addColumn<QString>("stats");
        QTest::addColumn<QString>("expected");

        QTest::newRow("delete without total uses open + closed")
            << "delete" << Ids{1, 2, 3} << R"({"open":5,"closed":2})"
            << R"({"closed":2,"open":2,"total":4})";
        QTest::newRow("delete with total") << "delete" << Ids{1} << R"({"open":5,"closed":2,"total":9})"
                                           << R"({"closed":2,"open":4,"total":8})";
        QTest::newRow("delete clamps at zero") << "delete" << Ids{1, 2, 3} << R"({"open":1,"total":2})"
                                               << R"({"open":0,"total":0})";
        QTest::newRow("delete on empty stats") << "delete" << Ids{1} << "{}"
                                               << R"({"open":0,"total":0})";
        QTest::newRow("close clamps open, raises closed by n")
            << "close" << Ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << R"({"open":4,"closed":1,"total":5})"
            << R"({"closed":11,"open":0,"total":5})";
        QTest::newRow("close leaves total absent") << "close" << Ids{1} << R"({"open":3})"
                                                   << R"({"closed":1,"open":2})";
        QTest::newRow("counters given as text count as absent")
            << "close" << Ids{1} << R"({"open":"3","closed":"2"})"
            << R"({"closed":1,"open":0})";
        QTest::newRow("fractional counters are truncated")
            << "delete" << Ids{1} << R"({"open":5.9,"closed":1.5})"
            << R"({"closed":1.5,"open":4,"total":5})";
        QTest::newRow("clamped at the top of a 32-bit count")
            << "delete" << Ids{1} << R"({"open":9000000000,"total":9000000000})"
            << R"({"open":2147483648,"total":2147483648})";
        QTest::newRow("open + closed near the 64-bit limit saturates")
            << "delete" << Ids{1} << R"({"open":9.2e18,"closed":9.2e18})"
            << R"({"closed":9200000000000000000,"open":2147483648,"total":2147483648})";
        QTest::newRow("negative counters near the 64-bit limit saturate")
            << "delete" << Ids{1} << R"({"open":-9.2e18,"closed":-9.2e18})"
            << R"({"closed":-9200000000000000000,"open":0,"total":0})";
        QTest::newRow("no ids changes nothing") << "delete" << Ids{} << R"({"open":5})"
                                                << R"({"open":5})";
        QTest::newRow("a repeated id counts twice") << "close" << Ids{7, 7} << R"({"open":5,"closed":0})"
                                                    << R"({"closed":2,"open":3})";
    }

    void bulkCounters() {
        QFETCH(QString, action);
        QFETCH(Ids, ids);
        QFETCH(QString, stats);
        QFETCH(QString, expected);
        const home::BulkResult result =
            home::applyBulk(action, ids, QJsonArray{}, json(stats.toUtf8().constData()), std::nullopt);
        QCOMPARE(compact(result.stats), expected);
    }

    void bulkList_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Ids>("ids");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("selectionGone");

        // Ids as numbers and as text; a non-object element; a record without an id.
        QTest::newRow("delete removes matching records only")
            << "delete" << Ids{1, 17} << qint64(5) << R"([7,{"status":"open"},{"id":2,"status":"open"}])"
            << false;
        QTest::newRow("deleting the open conversation clears the selection")
            << "delete" << Ids{2} << qint64(2)
            << R"([{"id":1,"status":"open"},7,{"status":"open"},{"id":"17","status":"open"}])" << true;
        QTest::newRow("close marks in place, selection stays")
            << "close" << Ids{2, 17} << qint64(2)
            << R"([{"id":1,"status":"open"},7,{"status":"open"},{"id":2,"status":"closed"},{"id":"17","status":"closed"}])"
            << false;
    }

    void bulkList() {
        QFETCH(QString, action);
        QFETCH(Ids, ids);
        QFETCH(qint64, selected);
        QFETCH(QString, expected);
        QFETCH(bool, selectionGone);
        const QJsonArray list = jsonList(
            R"([{"id":1,"status":"open"},7,{"status":"open"},{"id":2,"status":"open"},{"id":"17","status":"open"}])");
        const home::BulkResult result = home::applyBulk(action, ids, list, json(R"({"open":9})"), selected);
        QCOMPARE(compact(result.conversations), expected);
        QCOMPARE(result.selectionGone, selectionGone);
    }

    void unreadCleared() {
        const QJsonArray list = jsonList(R"([{"id":"3","unread_count":4},{"id":4,"unreadCount":2},"x"])");
        QCOMPARE(compact(home::withUnreadCleared(list, 3)),
                 R"([{"id":"3","unread_count":0},{"id":4,"unreadCount":2},"x"])");
    }

    // The count follows every list it is handed, the same one again included, in any order.
    void unreadCount() {
        home::UnreadCounter counter;
        const QJsonArray two = jsonList(
            R"([{"id":1,"status":"open","unread_count":2},{"id":2,"status":"open","unread_count":0},{"id":3,"status":"open","unread_count":1}])");
        const QJsonArray one = jsonList(
            R"([{"id":1,"status":"open","unread_count":2},{"id":2,"status":"open","unread_count":0},{"id":3,"status":"open","unread_count":0}])");
        const QJsonArray three = jsonList(
            R"([{"id":4,"status":"open","unread_count":5},{"id":1,"status":"open","unread_count":2},{"id":2,"status":"open","unread_count":1},{"id":3,"status":"open","unread_count":0}])");
        const QList<std::pair<QJsonArray, qint64>> steps{
            {two, 2}, {two, 2}, {one, 1}, {one, 1}, {three, 3}, {two, 2}, {QJsonArray{}, 0}, {three, 3},
        };
        for (qsizetype i = 0; i < steps.size(); ++i)
            QVERIFY2(counter.count(steps.at(i).first) == steps.at(i).second, qPrintable(QString::number(i)));
    }

    void badges_data() {
        QTest::addColumn<QString>("stats");
        QTest::addColumn<QString>("rail");
        QTest::addColumn<QString>("bar");

        QTest::newRow("none") << "{}"
                              << ""
                              << "";
        QTest::newRow("zero") << R"({"open":0})"
                              << ""
                              << "";
        QTest::newRow("negative") << R"({"open":-3})"
                                  << ""
                                  << "";
        QTest::newRow("one") << R"({"open":1})"
                             << "1"
                             << "1";
        QTest::newRow("99") << R"({"open":99})"
                            << "99"
                            << "99";
        QTest::newRow("100 caps the rail only") << R"({"open":100})"
                                                << "99+"
                                                << "100";
        QTest::newRow("150") << R"({"open":150})"
                             << "99+"
                             << "150";
        QTest::newRow("text is not a count") << R"({"open":"12"})"
                                             << ""
                                             << "";
        QTest::newRow("fraction: truncated count, bar shows the value") << R"({"open":2.5})"
                                                                        << "2"
                                                                        << "2.5";
    }

    void badges() {
        QFETCH(QString, stats);
        QFETCH(QString, rail);
        QFETCH(QString, bar);
        const QJsonObject record = json(stats.toUtf8().constData());
        QCOMPARE(home::railBadgeLabel(home::openCountOf(record)), rail);
        QCOMPARE(home::navBadgeLabel(record), bar);
    }
};

QTEST_GUILESS_MAIN(HomeStateTest)
#include "home_state_test.moc"
