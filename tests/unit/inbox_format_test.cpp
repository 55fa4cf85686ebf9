// What a conversation row says: unread count, status line, time label, site label, avatar.
#include "api/Records.h"
#include "inbox/InboxFormat.h"
#include "ui/AvatarColor.h"
#include "ui/FlagAvatar.h"

#include <QJsonDocument>
#include <QTest>
#include <ctime>

using namespace tamsorel;

namespace {

// Time labels are read in local time; the table's expectations are written for UTC.
const bool utc = [] {
    qputenv("TZ", "UTC");
    tzset();
    return true;
}();

QJsonObject record(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class InboxFormatTest : public QObject {
    Q_OBJECT
private slots:
    void unread_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("number") << R"({"unread_count":3})" << qint64(3);
        QTest::newRow("150 stays 150") << R"({"unread_count":150})" << qint64(150);
        QTest::newRow("huge number clamps") << R"({"unread_count":2000000})" << qint64(999999);
        QTest::newRow("negative number is 0") << R"({"unread_count":-3})" << qint64(0);
        QTest::newRow("fraction truncates") << R"({"unread_count":2.9})" << qint64(2);
        QTest::newRow("text is not clamped") << R"({"unread_count":"-5"})" << qint64(-5);
        QTest::newRow("large text is not clamped") << R"({"unread_count":"2000000"})" << qint64(2000000);
        QTest::newRow("text with a fraction") << R"({"unread_count":"3.5"})" << qint64(0);
        QTest::newRow("unparsable text") << R"({"unread_count":"many"})" << qint64(0);
        QTest::newRow("bool") << R"({"unread_count":true})" << qint64(0);
        QTest::newRow("object") << R"({"unread_count":{}})" << qint64(0);
        QTest::newRow("absent, second name") << R"({"unreadCount":3})" << qint64(3);
        QTest::newRow("null, second name as text")
            << R"({"unread_count":null,"unreadCount":"4"})" << qint64(4);
        QTest::newRow("first name wins") << R"({"unread_count":0,"unreadCount":5})" << qint64(0);
        QTest::newRow("both absent") << R"({})" << qint64(0);
    }
    void unread() {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QCOMPARE(inbox::unreadOf(record(json.toUtf8().constData())), expected);
    }

    void badge() {
        QCOMPARE(inbox::badgeText(1), QStringLiteral("1"));
        QCOMPARE(inbox::badgeText(99), QStringLiteral("99"));
        QCOMPARE(inbox::badgeText(100), QStringLiteral("99+"));
        QCOMPARE(inbox::badgeText(999999), QStringLiteral("99+"));
    }

    void snippetAndMarks_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<bool>("hasUnread");
        QTest::addColumn<bool>("awaitingAgent");
        QTest::newRow("closed wins over everything")
            << R"({"status":"closed","unread_count":7,"last_sender_type":"visitor"})"
            << "Closed conversation" << false << false;
        QTest::newRow("unassigned open with unread") << R"({"status":"open","unread_count":4})"
                                                     << "Waiting for agent · Join" << true << true;
        QTest::newRow("assigned null is unassigned") << R"({"status":"open","assigned_user_id":null})"
                                                     << "Waiting for agent · Join" << false << true;
        QTest::newRow("0 unread, visitor last")
            << R"({"status":"open","assigned_user_id":7,"unread_count":0,"last_sender_type":"visitor"})"
            << "Waiting for reply" << false << false;
        QTest::newRow("0 unread, agent last")
            << R"({"status":"open","assigned_user_id":7,"unread_count":0,"last_sender_type":"agent"})"
            << "You replied" << false << false;
        QTest::newRow("1 unread")
            << R"({"status":"open","assigned_user_id":7,"unread_count":1,"last_sender_type":"agent"})"
            << "Waiting for reply" << true << false;
        QTest::newRow("2 unread") << R"({"status":"open","assigned_user_id":7,"unread_count":2})"
                                  << "2 new messages" << true << false;
        QTest::newRow("150 unread") << R"({"status":"open","assigned_user_id":0,"unread_count":150})"
                                    << "150 new messages" << true << false;
        QTest::newRow("text -5, visitor last")
            << R"({"status":"open","assigned_user_id":7,"unread_count":"-5","last_sender_type":"visitor"})"
            << "Waiting for reply" << false << false;
        QTest::newRow("missing status follows the other rules")
            << R"({"assigned_user_id":7,"unread_count":3})"
            << "3 new messages" << false << false;
        QTest::newRow("unassigned without status has no dot") << R"({})"
                                                              << "Waiting for agent · Join" << false << false;
        QTest::newRow("status compared exactly")
            << R"({"status":"Closed","assigned_user_id":7,"unread_count":2})"
            << "2 new messages" << false << false;
    }
    void snippetAndMarks() {
        QFETCH(QString, json);
        const QJsonObject conversation = record(json.toUtf8().constData());
        QTEST(inbox::snippet(conversation), "snippet");
        QTEST(inbox::hasUnread(conversation), "hasUnread");
        QTEST(inbox::awaitingAgent(conversation), "awaitingAgent");
    }

    void when_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        const QString now = QStringLiteral("2024-03-12T12:00:00Z"); // a Tuesday
        const QString nbsp = QStringLiteral("\u202F");
        QTest::newRow("23 h ago, previous calendar day")
            << R"({"last_message_at":"2024-03-11T13:05:00Z"})" << now << "1:05" + nbsp + "PM";
        QTest::newRow("25 h ago") << R"({"last_message_at":"2024-03-11T11:00:00Z"})" << now << "Mon";
        QTest::newRow("6 days 23 h ago") << R"({"last_message_at":"2024-03-05T13:00:00Z"})" << now << "Tue";
        QTest::newRow("7 days ago") << R"({"last_message_at":"2024-03-05T12:00:00Z"})" << now << "5 Mar";
        QTest::newRow("a year ago") << R"({"last_message_at":"2023-01-09T08:00:00Z"})" << now << "9 Jan";
        QTest::newRow("2 h ahead") << R"({"last_message_at":"2024-03-12T14:00:00Z"})" << now
                                   << "2:00" + nbsp + "PM";
        QTest::newRow("30 h ahead") << R"({"last_message_at":"2024-03-13T18:00:00Z"})" << now << "Wed";
        QTest::newRow("10 days ahead") << R"({"last_message_at":"2024-03-22T12:00:00Z"})" << now << "Fri";
        QTest::newRow("morning, no leading zero")
            << R"({"last_message_at":"2024-03-12T09:05:00Z"})" << now << "9:05" + nbsp + "AM";
        QTest::newRow("midnight") << R"({"last_message_at":"2024-03-12T00:00:00Z"})" << now
                                  << "12:00" + nbsp + "AM";
        QTest::newRow("noon") << R"({"last_message_at":"2024-03-12T12:00:00Z"})" << now
                              << "12:00" + nbsp + "PM";
        QTest::newRow("offset with colon")
            << R"({"last_message_at":"2024-03-12T10:05:00+01:00"})" << now << "9:05" + nbsp + "AM";
        QTest::newRow("negative offset without colon")
            << R"({"last_message_at":"2024-03-12T04:05:00-0500"})" << now << "9:05" + nbsp + "AM";
        QTest::newRow("hour offset") << R"({"last_message_at":"2024-03-12T11:05:00+02"})" << now
                                     << "9:05" + nbsp + "AM";
        QTest::newRow("microseconds")
            << R"({"last_message_at":"2024-03-12T09:05:59.999999Z"})" << now << "9:05" + nbsp + "AM";
        QTest::newRow("no zone is local time")
            << R"({"last_message_at":"2024-03-12T09:05:00"})" << now << "9:05" + nbsp + "AM";
        QTest::newRow("space separator")
            << R"({"last_message_at":"2024-03-12 09:05:00"})" << now << "9:05" + nbsp + "AM";
        QTest::newRow("date only") << R"({"last_message_at":"2024-03-01"})" << now << "1 Mar";
        QTest::newRow("updated_at when last_message_at is null")
            << R"({"last_message_at":null,"updated_at":"2024-03-11T11:00:00Z"})" << now << "Mon";
        QTest::newRow("last_message_at first")
            << R"({"last_message_at":"2024-03-05T12:00:00Z","updated_at":"2024-03-12T11:00:00Z"})" << now
            << "5 Mar";
        QTest::newRow("absent") << R"({})" << now << "";
        QTest::newRow("empty text") << R"({"last_message_at":""})" << now << "";
        QTest::newRow("not a date") << R"({"last_message_at":"yesterday"})" << now << "";
        QTest::newRow("a number") << R"({"last_message_at":1710244800})" << now << "";
        QTest::newRow("month 13") << R"({"last_message_at":"2024-13-01T00:00:00Z"})" << now << "";
        QTest::newRow("hour 25") << R"({"last_message_at":"2024-03-12T25:00:00Z"})" << now << "";
        QTest::newRow("trailing junk") << R"({"last_message_at":"2024-03-12T09:05:00Zjunk"})" << now << "";
    }
    void when() {
        QFETCH(QString, json);
        QFETCH(QString, now);
        QFETCH(QString, expected);
        const QDateTime reference = QDateTime::fromString(now, Qt::ISODate);
        QCOMPARE(inbox::when(record(json.toUtf8().constData()), reference), expected);
    }

    void sitePrimary_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("country");
        QTest::newRow("domain trimmed") << R"({"domain":"  shop.example.com ","website_name":"Shop"})"
                                        << "shop.example.com"
                                        << "";
        QTest::newRow("blank domain falls back") << R"({"domain":"  ","website_name":" Shop "})"
                                                 << "Shop"
                                                 << "";
        QTest::newRow("empty domain falls back") << R"({"domain":"","website_name":"Shop"})"
                                                 << "Shop"
                                                 << "";
        QTest::newRow("both empty, country alone") << R"({"domain":"","website_name":"","country":" Italy "})"
                                                   << ""
                                                   << "Italy";
        QTest::newRow("absent") << R"({"domain":null})"
                                << ""
                                << "";
        QTest::newRow("blank country") << R"({"website_name":"Docs","country":"   "})"
                                       << "Docs"
                                       << "";
    }
    void sitePrimary() {
        QFETCH(QString, json);
        const QJsonObject conversation = record(json.toUtf8().constData());
        QTEST(records::sitePrimaryOf(conversation), "site");
        QTEST(inbox::countryOf(conversation), "country");
    }

    void namesAndInitials_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("missing name") << R"({})"
                                      << "Visitor"
                                      << "V";
        QTest::newRow("null name") << R"({"visitor_name":null})"
                                   << "Visitor"
                                   << "V";
        QTest::newRow("empty name") << R"({"visitor_name":""})"
                                    << ""
                                    << "?";
        QTest::newRow("blank name") << R"({"visitor_name":"  "})"
                                    << "  "
                                    << "?";
        QTest::newRow("lower case, padded") << R"({"visitor_name":" lena"})"
                                            << " lena"
                                            << "L";
        QTest::newRow("outside the basic plane") << R"({"visitor_name":"\ud835\udc00bc"})"
                                                 << "\U0001D400bc"
                                                 << "\U0001D400";
    }
    void namesAndInitials() {
        QFETCH(QString, json);
        const QString name = inbox::displayNameOf(record(json.toUtf8().constData()));
        QTEST(name, "name");
        QTEST(FlagAvatar::initialOf(name), "initial");
    }

    void ids() {
        const QJsonArray list =
            QJsonDocument::fromJson(R"([{"id":3},{"id":"7"},{"id":2.8},{"id":"x"},{},5,null,{"id":3}])")
                .array();
        QCOMPARE(inbox::idsOf(list), (QList<qint64>{3, 7, 2, 3}));
    }

    // A list laid out in the order on screen: new ids wait, gone ones go, repeated ids keep
    // their places in turn, elements without an id follow at the end.
    void inShownOrder_data() {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<QList<qint64>>("shown");
        QTest::addColumn<QByteArray>("laidOut");
        QTest::addColumn<bool>("waiting");
        using Ids = QList<qint64>;
        QTest::newRow("same order") << QByteArray(R"([{"id":1},{"id":2,"n":"new"}])") << Ids{1, 2}
                                    << QByteArray(R"([{"id":1},{"id":2,"n":"new"}])") << false;
        QTest::newRow("moved") << QByteArray(R"([{"id":2},{"id":1}])") << Ids{1, 2}
                               << QByteArray(R"([{"id":1},{"id":2}])") << true;
        QTest::newRow("new one waits") << QByteArray(R"([{"id":9},{"id":1},{"id":2}])") << Ids{1, 2}
                                       << QByteArray(R"([{"id":1},{"id":2}])") << true;
        QTest::newRow("a gone one goes at once")
            << QByteArray(R"([{"id":2}])") << Ids{1, 2} << QByteArray(R"([{"id":2}])") << false;
        QTest::newRow("repeated ids in turn")
            << QByteArray(R"([{"id":3,"n":"b"},{"id":1},{"id":3,"n":"a"}])") << Ids{3, 1, 3}
            << QByteArray(R"([{"id":3,"n":"b"},{"id":1},{"id":3,"n":"a"}])") << false;
        QTest::newRow("without id at the end") << QByteArray(R"([{"n":"x"},{"id":2},{"id":1}])") << Ids{1, 2}
                                               << QByteArray(R"([{"id":1},{"id":2},{"n":"x"}])") << true;
    }
    void inShownOrder() {
        QFETCH(QByteArray, next);
        QFETCH(QList<qint64>, shown);
        bool waiting = true;
        const QJsonArray laidOut =
            inbox::inShownOrder(QJsonDocument::fromJson(next).array(), shown, &waiting);
        QTEST(QJsonDocument(laidOut).toJson(QJsonDocument::Compact), "laidOut");
        QTEST(waiting, "waiting");
    }

    // The same name gets the same colour in every run (a seeded hash would not).
    void avatarColour_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("colour");
        QTest::newRow("Lena Fischer") << "Lena Fischer"
                                      << "#f59e0b";
        QTest::newRow("Visitor") << "Visitor"
                                 << "#ff6a3d";
        QTest::newRow("empty") << ""
                               << "#6366f1";
    }
    void avatarColour() {
        QFETCH(QString, name);
        QTEST(avatarColor(name).name(), "colour");
    }
};

QTEST_GUILESS_MAIN(InboxFormatTest)
#include "inbox_format_test.moc"
