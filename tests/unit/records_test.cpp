// The lenient readers every screen reads the service's records through.
#include "api/Errors.h"
#include "api/Records.h"
#include "api/SameRecords.h"

#include <QJsonDocument>
#include <QTest>

using namespace tamsorel;

namespace {

// A JSON document must be an array or an object at the top, so a bare value is wrapped and
// unwrapped again: 17 is parsed as [17]. Text that does not parse gives an empty array, whose
// first() is an undefined value and not a crash.
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// Turns "no value" into a word, so that one text column can expect either a number or its absence.
QString shown(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("absent");
}

} // namespace

// Most tables hold JSON source text: json() parses it, one reader from `records` is applied, and
// the result is compared as text. The last test differs, as its PerRecord object keeps state from
// one update to the next.
class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void integers_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("number");  // numberOf: JSON numbers only
        QTest::addColumn<QString>("integer"); // integerOf: numbers or decimal text
        QTest::newRow("integer") << "17"
                                 << "17"
                                 << "17";
        QTest::newRow("fraction truncated") << "3.9"
                                            << "3"
                                            << "3";
        // Truncation goes towards zero; rounding down would give -4.
        QTest::newRow("negative fraction") << "-3.9"
                                           << "-3"
                                           << "-3";
        // This is where the two readers part: only integerOf accepts digits in quotes.
        QTest::newRow("decimal text") << "\"17\""
                                      << "absent"
                                      << "17";
        QTest::newRow("signed text") << "\"-5\""
                                     << "absent"
                                     << "-5";
        QTest::newRow("text with spaces") << "\" 17 \""
                                          << "absent"
                                          << "17";
        QTest::newRow("text with junk") << "\"17a\""
                                        << "absent"
                                        << "absent";
        // Text is read as base 10 only, with no prefix that switches the base.
        QTest::newRow("hex text") << "\"0x1F\""
                                  << "absent"
                                  << "absent";
        // Text is stricter than a number: 3.9 is cut to 3, but "3.5" in quotes is refused.
        QTest::newRow("fractional text") << "\"3.5\""
                                         << "absent"
                                         << "absent";
        QTest::newRow("empty text") << "\"\""
                                    << "absent"
                                    << "absent";
        QTest::newRow("bool") << "true"
                              << "absent"
                              << "absent";
        QTest::newRow("null") << "null"
                              << "absent"
                              << "absent";
        QTest::newRow("object") << "{}"
                                << "absent"
                                << "absent";
        // In C++, casting a double that does not fit a 64-bit integer is undefined, so the range
        // has to be checked before the conversion.
        QTest::newRow("out of range") << "1e30"
                                      << "absent"
                                      << "absent";
        // Past 2^53 a double would round the id to its neighbour.
        QTest::newRow("past 2^53, exact") << "9007199254740993"
                                          << "9007199254740993"
                                          << "9007199254740993";
        QTest::newRow("largest 64-bit") << "9223372036854775807"
                                        << "9223372036854775807"
                                        << "9223372036854775807";
        // This value has no positive counterpart in 64 bits, so reading the digits first and
        // negating afterwards would overflow.
        QTest::newRow("smallest 64-bit") << "-9223372036854775808"
                                         << "-9223372036854775808"
                                         << "-9223372036854775808";
        // 2^63, one more than the largest value. As a double, the largest value itself rounds up
        // to 2^63, so a check for "not greater than the largest" made in doubles would let this
        // one through.
        QTest::newRow("just past 64 bits") << "9223372036854775808"
                                           << "absent"
                                           << "absent";
        QTest::newRow("text past 2^53, exact") << "\"9007199254740993\""
                                               << "absent"
                                               << "9007199254740993";
    }
    void integers() {
        QFETCH(QString, value);
        QFETCH(QString, number);
        QFETCH(QString, integer);
        // The temporary UTF-8 bytes live until the end of this statement, long enough for json()
        // to copy them.
        const QJsonValue parsed = json(value.toUtf8().constData());
        QCOMPARE(shown(records::numberOf(parsed)), number);
        QCOMPARE(shown(records::integerOf(parsed)), integer);
    }

    void idOfRecords() {
        // An id follows the rules of integerOf: digits in quotes are accepted and 4.2 is cut to 4.
        QCOMPARE(shown(records::idOf(json(R"({"id": "17"})"))), QStringLiteral("17"));
        QCOMPARE(shown(records::idOf(json(R"({"id": 4.2})"))), QStringLiteral("4"));
        QCOMPARE(shown(records::idOf(json(R"({"name": "x"})"))), QStringLiteral("absent"));
        // A value that is no object has no id, and asking for it raises nothing.
        QCOMPARE(shown(records::idOf(json("[1]"))), QStringLiteral("absent"));
    }

    void texts_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << "\"Anna\""
                              << "Anna";
        // Only null or a missing key brings in the default; a text that is present but empty is
        // kept.
        QTest::newRow("empty text stays empty") << "\"\""
                                                << "";
        QTest::newRow("null takes the default") << "null"
                                                << "Visitor";
        QTest::newRow("integer number") << "17"
                                        << "17";
        // Written out by way of a double, this would end in 992 instead of 993.
        QTest::newRow("integer past 2^53 keeps its digits") << "9007199254740993"
                                                            << "9007199254740993";
        QTest::newRow("fraction") << "2.5"
                                  << "2.5";
        QTest::newRow("bool") << "false"
                              << "false";
        // The compact form, with no spaces or line breaks added.
        QTest::newRow("object in text form") << R"({"a":1})"
                                             << R"({"a":1})";
    }
    void texts() {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QCOMPARE(records::textOf(json(value.toUtf8().constData()), QStringLiteral("Visitor")), text);
    }

    void missingTextTakesTheDefault() {
        // A missing key yields an undefined value, which Qt keeps apart from null; the null row of
        // the table does not cover it.
        QCOMPARE(records::textOf(QJsonObject().value("visitor_name"), QStringLiteral("Visitor")),
                 QStringLiteral("Visitor"));
    }

    void firstOfTwoKeys() {
        const QJsonObject record =
            json(R"({"unread_count": null, "unreadCount": 3, "message_count": 0, "messages_count": 5})")
                .toObject();
        // A null under the first name counts as missing, so the 3 under the second name is taken.
        QCOMPARE(records::firstOf(record, "unread_count", "unreadCount").toInt(), 3);
        // Present, even as 0, wins over the second name.
        QCOMPARE(records::firstOf(record, "message_count", "messages_count").toInt(), 0);
        // With neither name present the result is undefined, not null, so a caller can still apply
        // its own default.
        QVERIFY(records::firstOf(record, "a", "b").isUndefined());
    }

    // Unlike every other key, a missing sounds_enabled and a null one differ.
    void soundsEnabled_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing leaves the switch") << "{}"
                                                   << "absent";
        // Only a real JSON false switches the sounds off; the 0 and the quoted "false" in the rows
        // below do not.
        QTest::newRow("false is off") << R"({"sounds_enabled": false})"
                                      << "off";
        QTest::newRow("true is on") << R"({"sounds_enabled": true})"
                                    << "on";
        QTest::newRow("null is on") << R"({"sounds_enabled": null})"
                                    << "on";
        QTest::newRow("zero is on") << R"({"sounds_enabled": 0})"
                                    << "on";
        QTest::newRow("text false is on") << R"({"sounds_enabled": "false"})"
                                          << "on";
    }
    void soundsEnabled() {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        const auto value = records::soundsEnabledOf(json(user.toUtf8().constData()).toObject());
        // Two tests on purpose of the type: the outer one asks whether there is a value, the inner
        // one what it is. Testing only the first would show a stored false as "on".
        QCOMPARE(value ? (*value ? QStringLiteral("on") : QStringLiteral("off")) : QStringLiteral("absent"),
                 expected);
    }

    void lists() {
        // Four elements, two of them objects: listOf() keeps ids 1 and 2 and drops the 7 and the
        // null.
        const QJsonObject answer =
            json(R"({"conversations": [{"id": 1}, 7, null, {"id": 2}], "messages": null, "shortcuts": {}})")
                .toObject();
        QCOMPARE(records::listOf(answer, "conversations").size(),
                 2); // elements that are not objects are skipped
        QCOMPARE(records::arrayOf(answer, "conversations").size(), 4); // the raw list keeps them
        QVERIFY(records::listOf(answer, "messages").isEmpty());        // null is absent
        QVERIFY(records::listOf(answer, "missing").isEmpty());
        // An object where a list belongs is an error, while null and a missing key just mean an
        // empty list.
        QVERIFY_THROWS_EXCEPTION(ParseError, records::listOf(answer, "shortcuts"));
    }

    // Values derived from each record are taken over for the very same objects, wherever they
    // moved; anything else (a changed copy, a new record, a non-object) is derived again.
    void perRecordDerivesOnlyNewObjects_data() {
        QTest::addColumn<QString>("next");    // letters: records of the first list; digits: new ones
        QTest::addColumn<QString>("derived"); // the elements of `next` derived again

        QTest::newRow("same objects") << "abcdef"
                                      << "";
        QTest::newRow("one moved to the top") << "dabcef"
                                              << "";
        // The digit stands for a changed copy: it is a different object, so it is derived, while
        // the five that only moved are not.
        QTest::newRow("one changed and moved to the top") << "1abcef"
                                                          << "1";
        QTest::newRow("new at the end, one removed") << "abcdf12"
                                                     << "12";
        QTest::newRow("reversed") << "fedcba"
                                  << "";
        QTest::newRow("interleaved with new ones") << "1a2b3c4d5e"
                                                   << "12345";
        // A value can be taken over more than once: both places of "a" get the one derived in the
        // first update.
        QTest::newRow("one object twice") << "aabb"
                                          << "";
        // The three literals join to "axb". The x becomes the number 7, which is not in the first
        // list and has to be derived.
        QTest::newRow("not objects") << "a"
                                        "x"
                                        "b"
                                     << "x";
        QTest::newRow("empty") << ""
                               << "";
    }

    void perRecordDerivesOnlyNewObjects() {
        QFETCH(QString, next);
        QFETCH(QString, derived);
        // Holds one value per letter for the whole row. Copies of a Qt JSON object share their
        // data, so an "a" in both lists is the very same object; building it anew for the second
        // list would make it a new record.
        QHash<QChar, QJsonValue> pool;
        const auto element = [&pool](QChar name) {
            if (!pool.contains(name))
                pool.insert(name,
                            name == u'x' ? QJsonValue(7) : QJsonValue(QJsonObject{{"id", QString(name)}}));
            return pool.value(name);
        };
        const auto listOf = [&](const QString& names) {
            QJsonArray list;
            for (const QChar name : names)
                list.append(element(name));
            return list;
        };
        QString seen;
        // Notes each call in `seen` and returns the element's own name, so the joined results also
        // show whether each value ended up in its right place.
        const auto derive = [&seen](const QJsonValue& value) {
            QString name = value.isObject() ? value.toObject().value("id").toString() : QStringLiteral("x");
            seen += name;
            return name;
        };
        // The same memo must serve both updates, since what it remembers from the first is what
        // the second is tested on.
        records::PerRecord<QString> memo;
        QCOMPARE(memo.update(listOf(QStringLiteral("abcdef")), derive).join(QString()),
                 QStringLiteral("abcdef"));
        // The first update derived all six; clearing leaves only the calls of the second. For
        // "1abcef", `seen` then ends as "1" while the values still read "1abcef".
        seen.clear();
        const QList<QString> values = memo.update(listOf(next), derive);
        // The order counts as well: the interleaved row expects 1 to 5 in list order.
        QCOMPARE(seen, derived);
        // Values taken over must follow the new order of the list, not the order in which they
        // were first derived.
        QCOMPARE(values.join(QString()), next);
    }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "records_test.moc"
