// The conversation view's pure decisions: what a reload keeps, whether the list grew and which
// visitor messages are new, the read marker, the visitor record, the details rows and the
// operating-system icon.
#include "chat/ChatRules.h"

#include <QJsonDocument>
#include <QTest>

using namespace tamsorel;

namespace {

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}
QJsonArray jsonList(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).array();
}
QString compact(const QJsonArray& list) {
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

using Ids = QList<qint64>;

} // namespace

class ChatRulesTest : public QObject {
    Q_OBJECT
private slots:
    // After a load the list is the service's list plus the local messages still uploading, in
    // their order; a failed local message is dropped.
    void merge_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");

        QTest::newRow("service list replaces the shown one") << R"([{"id":1},{"id":2}])"
                                                             << R"([{"id":1},{"id":3}])"
                                                             << R"([{"id":1},{"id":3}])";
        QTest::newRow("pending locals follow, in order")
            << R"([{"id":1},{"id":"local_5","_local":true,"_pending":true},{"id":"local_6","_local":true,"_pending":true}])"
            << R"([{"id":1},{"id":2}])"
            << R"([{"id":1},{"id":2},{"id":"local_5","_local":true,"_pending":true},{"id":"local_6","_local":true,"_pending":true}])";
        QTest::newRow("a failed local is dropped")
            << R"([{"id":1},{"id":"local_5","_local":true,"_pending":false,"_failed":true}])"
            << R"([{"id":1}])"
            << R"([{"id":1}])";
        QTest::newRow("only exactly true counts")
            << R"([{"id":"local_5","_local":1,"_pending":true},{"id":"local_6","_local":true,"_pending":"true"}])"
            << R"([])"
            << R"([])";
        QTest::newRow("empty service list keeps the pending one")
            << R"([{"id":1},{"id":"local_5","_local":true,"_pending":true}])"
            << R"([])"
            << R"([{"id":"local_5","_local":true,"_pending":true}])";
    }
    void merge() {
        QFETCH(QString, shown);
        QFETCH(QString, server);
        const QJsonArray pending = chat::pendingLocals(jsonList(shown));
        QFETCH(QString, expected);
        QCOMPARE(compact(chat::merged(jsonList(server), pending)), compact(jsonList(expected)));
    }

    // `grew` compares the service messages shown with the new list; only visitor messages beyond
    // what was shown raise the alert, with text ids parsed and unusable ids left out.
    void grewAndNewVisitorIds_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("grew");
        QTest::addColumn<Ids>("alertIds");

        const QString two = R"([{"id":1,"sender_type":"visitor"},{"id":2,"sender_type":"agent"}])";
        QTest::newRow("same list") << two << two << false << Ids{};
        QTest::newRow("visitor messages beyond the shown ones")
            << two
            << R"([{"id":1,"sender_type":"visitor"},{"id":2,"sender_type":"agent"},{"id":3,"sender_type":"visitor"},{"id":4.9,"sender_type":"visitor"}])"
            << true << Ids{3, 4};
        QTest::newRow("text id of digits counts")
            << two << R"([{"id":1},{"id":2},{"id":"17","sender_type":"visitor"}])" << true << Ids{17};
        QTest::newRow("agent and system only: grew, no alert")
            << two << R"([{"id":1},{"id":2},{"id":3,"sender_type":"agent"},{"id":4,"sender_type":"system"}])"
            << true << Ids{};
        QTest::newRow("unusable ids are left out")
            << R"([])"
            << R"([{"id":"abc","sender_type":"visitor"},{"id":0,"sender_type":"visitor"},{"id":-3,"sender_type":"visitor"},{"sender_type":"visitor"}])"
            << true << Ids{};
        QTest::newRow("fewer messages than shown")
            << two << R"([{"id":1,"sender_type":"visitor"}])" << false << Ids{};
        QTest::newRow("local messages are not counted as shown")
            << R"([{"id":1},{"id":"local_1","_local":true,"_pending":true}])"
            << R"([{"id":1},{"id":2,"sender_type":"visitor"}])" << true << Ids{2};
        QTest::newRow("sender type is compared exactly")
            << R"([])"
            << R"([{"id":5,"sender_type":"Visitor"}])" << true << Ids{};
    }
    void grewAndNewVisitorIds() {
        QFETCH(QString, shown);
        QFETCH(QString, server);
        const QJsonArray serverMessages = jsonList(server);
        const qsizetype shownCount = chat::shownServiceCount(jsonList(shown));
        QTEST(shownCount < serverMessages.size(), "grew");
        QTEST(chat::newVisitorMessageIds(serverMessages, shownCount), "alertIds");
    }

    void readMarker_data() {
        QTest::addColumn<QString>("messages");
        QTest::addColumn<qint64>("marker");

        QTest::newRow("highest numeric id") << R"([{"id":3},{"id":9},{"id":4}])" << qint64(9);
        QTest::newRow("text ids are skipped, also digits")
            << R"([{"id":3},{"id":"17"},{"id":"local_1700000000000000"}])" << qint64(3);
        QTest::newRow("fraction truncated") << R"([{"id":7.8}])" << qint64(7);
        QTest::newRow("nothing numeric") << R"([{"id":"17"},{},{"id":null}])" << qint64(0);
        QTest::newRow("zero and negatives give nothing") << R"([{"id":0},{"id":-4}])" << qint64(0);
        QTest::newRow("elements that are not records") << R"([5,"x",{"id":2}])" << qint64(2);
        QTest::newRow("empty") << "[]" << qint64(0);
    }
    void readMarker() {
        QFETCH(QString, messages);
        QTEST(chat::readMarkerOf(jsonList(messages)), "marker");
    }

    void avatarFound() {
        const QJsonArray messages =
            jsonList("[{\"sender_type\":\"visitor\",\"user_avatar\":\"https://v.test/v.png\"},"
                     " {\"sender_type\":\"agent\",\"user_avatar\":null},"
                     " {\"sender_type\":\"agent\",\"user_avatar\":\"/storage/a.png\"},"
                     " {\"sender_type\":\"agent\",\"user_avatar\":\"https://a.test/first.png\"},"
                     " {\"sender_type\":\"agent\",\"user_avatar\":\"https://a.test/second.png\"}]");
        QCOMPARE(chat::avatarFoundIn(messages),
                 std::optional<QString>(QStringLiteral("https://a.test/first.png")));
        QCOMPARE(chat::avatarFoundIn(jsonList(R"([{"sender_type":"agent"}])")), std::nullopt);
    }

    void answerShape() {
        QCOMPARE(chat::serverMessagesOf(json(R"({"messages":null})")).size(), 0);
        QCOMPARE(compact(chat::serverMessagesOf(json(R"({"messages":[1,{"id":2},"x"]})"))),
                 QStringLiteral(R"([{"id":2}])"));
        QVERIFY_THROWS_EXCEPTION(std::exception, chat::serverMessagesOf(json(R"({"messages":{"id":1}})")));
        QCOMPARE(chat::conversationOf(json(R"({"conversation":null})")), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(std::exception, chat::conversationOf(json(R"({"conversation":"x"})")));
    }

    // The visitor record is a copy of the old one with the visitor's keys set: a key the visitor
    // lacks becomes null and hides the older value.
    void visitorInfoRebuild() {
        const QJsonObject old = json(
            R"({"id":4,"visitor_name":"Inbox name","city":"Lyon","flag_emoji":"🇫🇷","domain":"old.test","website_name":"Old","status":"open"})");
        const auto rebuilt = chat::rebuiltVisitorInfo(
            old,
            json(
                R"({"visitor":{"name":"Zoe","city":"Paris","os":"macOS","email":""}, "website":{"domain":"shop.test"}})"));
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->value("id").toInt(), 4);
        QCOMPARE(rebuilt->value("status").toString(), QStringLiteral("open"));
        QCOMPARE(rebuilt->value("visitor_name").toString(), QStringLiteral("Zoe"));
        QCOMPARE(rebuilt->value("city").toString(), QStringLiteral("Paris"));
        QVERIFY(rebuilt->value("flag_emoji").isNull());
        QVERIFY(rebuilt->value("referrer").isNull());
        QCOMPARE(rebuilt->value("email").toString(), QString());
        QCOMPARE(rebuilt->value("domain").toString(), QStringLiteral("shop.test"));
        QVERIFY(rebuilt->value("website_name").isNull());

        const auto named = chat::rebuiltVisitorInfo(
            std::nullopt, json(R"({"visitor":{"display_name":"Shown","name":"Plain"},"website":"x"})"));
        QCOMPARE(named->value("visitor_name").toString(), QStringLiteral("Shown"));
        QVERIFY(named->value("domain").isUndefined());

        const auto nameless = chat::rebuiltVisitorInfo(old, json(R"({"visitor":{}})"));
        QVERIFY(nameless->value("visitor_name").isNull());
        QCOMPARE(nameless->value("domain").toString(), QStringLiteral("old.test"));
        QCOMPARE(chat::visitorNameOf(*nameless, QStringLiteral("Chat")), QStringLiteral("Chat"));

        QCOMPARE(chat::rebuiltVisitorInfo(old, json(R"({"visitor":null})")), std::nullopt);
    }

    void statusAndAssigned() {
        const QJsonObject openInbox = json(R"({"status":"open","assigned_user_id":null})");
        QCOMPARE(chat::statusOf(std::nullopt, std::nullopt), QStringLiteral("open"));
        QCOMPARE(chat::statusOf(json(R"({"status":"closed"})"), openInbox), QStringLiteral("closed"));
        QCOMPARE(chat::statusOf(json(R"({"status":null})"), openInbox), QStringLiteral("open"));
        QVERIFY(!chat::isAssigned(json(R"({"assigned_user_id":null})"), openInbox));
        QVERIFY(chat::isAssigned(json(R"({"assigned_user_id":0})"), openInbox));
        QVERIFY(chat::isAssigned(json("{}"), json(R"({"assigned_user_id":"7"})")));
    }

    void headerTexts_data() {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("ban");

        QTest::newRow("everything")
            << R"({"flag_emoji":"🇩🇪","city":"Berlin","country":"Germany","current_page":"/pricing","ip_address":"10.0.0.7"})"
            << "🇩🇪 · Berlin Germany · Page: /pricing"
            << "10.0.0.7";
        QTest::newRow("nothing") << "{}"
                                 << "Page: /"
                                 << "Unknown IP";
        QTest::newRow("blank parts left out")
            << R"({"flag_emoji":"  ","city":null,"country":" ","current_page":null,"ip_address":null})"
            << "Page: /"
            << "Unknown IP";
        QTest::newRow("country only, empty page")
            << R"({"country":"Chile","current_page":"","ip_address":""})"
            << "Chile · Page: "
            << "";
    }
    void headerTexts() {
        QFETCH(QString, info);
        const QJsonObject record = QJsonDocument::fromJson(info.toUtf8()).object();
        QTEST(chat::headerInfoLine(record), "line");
        QTEST(chat::banText(record), "ban");
    }

    void detailRows() {
        const auto rows = chat::visitorDetailRows(json("{}"));
        QStringList labels;
        QStringList values;
        for (const auto& row : rows) {
            labels << row.label;
            values << row.value;
        }
        QCOMPARE(labels, QStringList({"Name", "Email", "Location", "Browser", "OS", "Current page",
                                      "Traffic source", "Website", "Domain", "IP address"}));
        QCOMPARE(values, QStringList({"Visitor", "—", "—", "—", "—", "/", "Direct", "—", "—", "—"}));
        QCOMPARE(rows[4].icon, QStringLiteral("laptop"));

        // Present but empty stays empty; only a missing or null value takes the fallback.
        const auto filled = chat::visitorDetailRows(json(
            R"({"visitor_name":"","email":null,"city":"Oslo","country":null,"os":"Windows 11", "current_page":"","traffic_source":"ads","domain":"d.test","website_name":null,"ip_address":5})"));
        QStringList filledValues;
        for (const auto& row : filled)
            filledValues << row.value;
        QCOMPARE(filledValues,
                 QStringList({"", "—", "Oslo", "—", "Windows 11", "", "ads", "d.test", "d.test", "5"}));
        QCOMPARE(filled[4].icon, chat::osIconName(chat::OsKind::Windows));
    }

    void osIcon_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<int>("kind");
        const auto mac = static_cast<int>(chat::OsKind::Mac);
        const auto windows = static_cast<int>(chat::OsKind::Windows);
        const auto phone = static_cast<int>(chat::OsKind::Phone);
        const auto laptop = static_cast<int>(chat::OsKind::Laptop);
        QTest::newRow("macOS") << "macOS 14.2" << mac;
        QTest::newRow("Mac OS X") << "Mac OS X" << mac;
        QTest::newRow("os x alone") << "OS X 10.9" << mac;
        QTest::newRow("darwin before win") << "Darwin 23" << mac;
        QTest::newRow("Windows") << "Windows 11" << windows;
        QTest::newRow("win alone") << "Win32" << windows;
        QTest::newRow("windows phone is Windows") << "Windows Phone 8" << windows;
        QTest::newRow("iOS") << "iOS 17" << phone;
        QTest::newRow("iPhone") << "iPhone" << phone;
        QTest::newRow("iPad") << "iPad" << phone;
        QTest::newRow("Android") << "Android 14" << phone;
        QTest::newRow("mobile") << "Mobile" << phone;
        QTest::newRow("phone") << "KaiOS phone" << phone;
        QTest::newRow("Linux") << "Linux" << laptop;
        QTest::newRow("empty") << "" << laptop;
    }
    void osIcon() {
        QFETCH(QString, os);
        QTEST(static_cast<int>(chat::osIconData(os)), "kind");
    }
};

QTEST_APPLESS_MAIN(ChatRulesTest)
#include "chat_rules_test.moc"
