// When a message was written, as the list shows it: the day separator's label and the hover
// text, in the program's "en_US" forms, from the service's `created_at`.
#include "chat/messages/MessageTime.h"

#include <QTest>

using namespace tamsorel;

// Each table test runs once for every row of the function with the same name plus `_data`. The day
// label gets "today" passed in, so its rows hold whatever the clock says, while the hover text
// goes through timeOf() first, as a record's `created_at` would.
class MessageTimeTest : public QObject {
    Q_OBJECT
private slots:
    void dayLabel_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("label");
        QTest::newRow("today") << QDate(2026, 12, 15) << "Today";
        QTest::newRow("yesterday") << QDate(2026, 12, 14) << "Yesterday";
        QTest::newRow("earlier this year") << QDate(2026, 3, 5) << "Thu, 5 Mar";
        QTest::newRow("last year") << QDate(2025, 12, 1) << "Mon, 1 Dec 2025";
        // The row's name is also a switch: dayLabel() compares it to move "today" to 1 January
        // 2027. Rename it in both places, or 31 December is measured against 15 December.
        QTest::newRow("yesterday across the new year") << QDate(2026, 12, 31) << "Yesterday";
    }
    void dayLabel() {
        QFETCH(QDate, day);
        QFETCH(QString, label);
        const QDate today = QTest::currentDataTag() == QLatin1String("yesterday across the new year")
                                ? QDate(2027, 1, 1)
                                : QDate(2026, 12, 15);
        QCOMPARE(message_time::dayLabel(day, today), label);
    }

    void hoverText_data() {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning, local") << "2026-12-15T09:05:00" << QString("Tue, 15 Dec 2026, 9:05\u202FAM");
        // Seconds are cut off, not rounded: 12:30:59.250 stays 12:30.
        QTest::newRow("noon, with a fraction")
            << "2026-12-15T12:30:59.250" << QString("Tue, 15 Dec 2026, 12:30\u202FPM");
        // Hour 0 is written as 12 in the AM half.
        QTest::newRow("midnight, space between date and time")
            << "2026-03-05 00:01:00" << QString("Thu, 5 Mar 2026, 12:01\u202FAM");
        QTest::newRow("absent") << "" << QString();
        QTest::newRow("not a date") << "yesterday" << QString();
    }
    void hoverText() {
        QFETCH(QString, createdAt);
        QFETCH(QString, text);
        const auto time = message_time::timeOf(QJsonObject{{"created_at", createdAt}});
        QCOMPARE(time ? message_time::hoverText(*time) : QString(), text);
    }

    // A time with a zone is shown in local time; the day read quickly agrees with the full
    // reading.
    void zonedTimeIsLocal() {
        const auto time = message_time::timeOf(QJsonObject{{"created_at", "2026-12-15T09:05:00Z"}});
        QVERIFY(time);
        // The expected value is converted with toLocalTime() too, so the check holds in whatever
        // zone the machine runs.
        QCOMPARE(*time, QDateTime(QDate(2026, 12, 15), QTime(9, 5), Qt::UTC).toLocalTime());
        // An offset can move the day: 23:00 at -08:00 is already 07:00 UTC on the 16th, and 01:00
        // at +05:00 is still 20:00 UTC on the 14th. 30 February does not exist.
        for (const char* text : {"2026-12-15T23:59:00", "2026-12-15 00:00:00", "2026-12-15",
                                 "2026-12-15T23:30:00Z", "2026-12-15T01:00:00+05:00",
                                 "2026-12-15T23:00:00-08:00", "2026-02-30T10:00:00", "15/12/2026", ""}) {
            const QJsonObject message{{"created_at", QString::fromLatin1(text)}};
            const auto full = message_time::timeOf(message);
            QCOMPARE(message_time::dayOf(message), full ? std::optional<QDate>(full->date()) : std::nullopt);
        }
    }
};

QTEST_MAIN(MessageTimeTest)
#include "message_time_test.moc"
