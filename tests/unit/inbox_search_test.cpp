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
};

QTEST_APPLESS_MAIN(InboxSearchTest)
#include "inbox_search_test.moc"
