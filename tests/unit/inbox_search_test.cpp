// What the inbox search finds: each searched text, case and accents either way, several words.
#include "inbox/InboxSearch.h"

#include <QJsonDocument>
#include <QTest>

using namespace tamsorel;

namespace {

const QJsonObject kRecord = QJsonDocument::fromJson(R"({
    "id": 7, "status": "open", "visitor_name": "Zoë Åkesson", "domain": " shop.example.com ",
    "website_name": "Crème Boutique", "country": "Sverige", "city": "Malmö",
    "last_message": "Where is my Straße parcel?"})")
                                .object();

} // namespace

class InboxSearchTest : public QObject {
    Q_OBJECT
private slots:
    void matching_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty finds all") << "" << true;
        QTest::newRow("blank finds all") << "   " << true;
        QTest::newRow("part of the name") << "zoe" << true;
        QTest::newRow("name with its accent") << "ZOË" << true;
        QTest::newRow("surname without ring") << "akesson" << true;
        QTest::newRow("domain") << "shop.exa" << true;
        QTest::newRow("website name") << "CREME bout" << true;
        QTest::newRow("country") << "sverige" << true;
        QTest::newRow("city without umlaut") << "malmo" << true;
        QTest::newRow("last message") << "parcel" << true;
        QTest::newRow("sharp s typed as ss") << "strasse" << true;
        QTest::newRow("capital sharp s typed") << QString::fromUtf8("STRAẞE") << true;
        QTest::newRow("words across fields") << "zoe  malmo" << true;
        QTest::newRow("one word missing") << "zoe paris" << false;
        QTest::newRow("not there") << "oslo" << false;
        QTest::newRow("status is not searched") << "open" << false;
        QTest::newRow("words do not join fields") << "akessonshop" << false;
    }
    void matching() {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QCOMPARE(inbox::SearchQuery(typed).matches(kRecord), found);
    }

    // Texts that fold to the same search text, whichever of them is typed and whichever stored.
    void foldsAlike_data() {
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("other");
        QTest::newRow("small and capital sharp s")
            << QString::fromUtf8("straße") << QString::fromUtf8("STRAẞE");
        QTest::newRow("capital sharp s and ss") << QString::fromUtf8("STRAẞE") << "strasse";
        QTest::newRow("capital letters spelled out") << QString::fromUtf8("ÆRØ ŁÓDŹ") << "aero lodz";
    }
    void foldsAlike() {
        QFETCH(QString, one);
        QFETCH(QString, other);
        QCOMPARE(inbox::foldForSearch(one), inbox::foldForSearch(other));
    }

    // A record without a name is found by what its row shows; a message as an object by its
    // body; elements that are not records are never found.
    void oddRecordsAndOrder() {
        const QJsonArray list = QJsonDocument::fromJson(R"([
            {"id": 1, "status": "open", "last_message": {"body": "Need a refund"}},
            "not a record",
            {"id": 2, "visitor_name": "Refund Rita", "status": "closed", "city": null},
            {"id": 3, "visitor_name": 42}])")
                                    .array();
        const QJsonArray refunds = inbox::SearchQuery(QStringLiteral("refund")).filter(list);
        QCOMPARE(refunds.size(), 2);
        QCOMPARE(refunds.at(0).toObject().value("id").toInt(), 1);
        QCOMPARE(refunds.at(1).toObject().value("id").toInt(), 2);
        QCOMPARE(inbox::SearchQuery(QStringLiteral("visitor")).filter(list).size(), 1);
        QCOMPARE(inbox::SearchQuery(QStringLiteral("42")).filter(list).size(), 1);
        QCOMPARE(inbox::SearchQuery().filter(list), list);
    }

    // The index keeps the texts of records it saw unchanged and never those of one that
    // changed, wherever the records went in the new list.
    void theIndexFollowsChangingLists() {
        const auto record = [](int id, const char* name) {
            return QJsonObject{{"id", id}, {"status", "open"}, {"visitor_name", name}};
        };
        QJsonArray list;
        for (int id = 1; id <= 8; ++id)
            list.append(record(id, id == 5 ? "Ana" : "Ben"));
        inbox::SearchIndex index;
        const inbox::SearchQuery ana(QStringLiteral("ana"));
        QCOMPARE(index.filter(list, ana).size(), 1);

        // Ana renamed, a new Ana on top, one Ben gone, the last Ben moved to the top: the
        // same objects as before where the records did not change, as the request layer gives.
        QJsonArray next;
        next.append(record(9, "Anabel"));
        next.append(list.at(7));
        for (int i = 0; i < 7; ++i) {
            if (i == 2)
                continue;
            next.append(i == 4 ? QJsonValue(record(5, "Zed")) : list.at(i));
        }
        const QJsonArray found = index.filter(next, ana);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).toObject().value("id").toInt(), 9);
        QCOMPARE(index.filter(next, inbox::SearchQuery(QStringLiteral("zed"))).size(), 1);
        QCOMPARE(index.filter(next, inbox::SearchQuery(QStringLiteral("ben"))).size(), 6);

        // Every record new: nothing of the old texts is used.
        QJsonArray renamed;
        for (int id = 1; id <= 8; ++id)
            renamed.append(record(id, "Cleo"));
        QCOMPARE(index.filter(renamed, ana).size(), 0);
        QCOMPARE(index.filter(renamed, inbox::SearchQuery(QStringLiteral("cleo"))).size(), 8);
    }
};

QTEST_APPLESS_MAIN(InboxSearchTest)
#include "inbox_search_test.moc"
