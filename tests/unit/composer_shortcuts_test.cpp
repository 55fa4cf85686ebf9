// The "/" trigger, the filter of the shortcut list and the text a chosen shortcut leaves.
#include "chat/composer/ComposerShortcuts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tamsorel;

namespace {

// Undefined leaves the key out, while Null is stored as a JSON null, so rows can test a missing
// field and a null one apart: shortcut(7, Undefined) gives {"title":7}.
QJsonObject shortcut(const QJsonValue& title, const QJsonValue& body) {
    QJsonObject record;
    if (!title.isUndefined())
        record.insert(QStringLiteral("title"), title);
    if (!body.isUndefined())
        record.insert(QStringLiteral("body"), body);
    return record;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, so a new case
// needs only a new row.
class ComposerShortcutsTest : public QObject {
    Q_OBJECT
private slots:
    void trigger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("query");
        QTest::newRow("lone slash") << "/" << true << "";
        QTest::newRow("after a word and a space") << "hello /gr" << true << "gr";
        QTest::newRow("no space before the slash") << "hello/gr" << false << "";
        QTest::newRow("space after the word closes") << "/gr " << false << "";
        QTest::newRow("after a line break") << "hi\n/gr" << true << "gr";
        QTest::newRow("after a tab") << "hi\t/x" << true << "x";
        QTest::newRow("after a no-break space (Unicode white space)")
            << QString::fromUtf8("hi\u00A0/nb") << true << "nb";
        // The query starts after the slash that begins the word. The inner slash follows a letter,
        // so it opens nothing and stays as text: "/b/c" gives "b/c".
        QTest::newRow("second slash in the word stays in the query") << "a /b/c" << true << "b/c";
        QTest::newRow("slash word not at the end") << "/gr more" << false << "";
        QTest::newRow("empty") << "" << false << "";
        // A regular expression ending in a plain $ can also match just before a final line break.
        // This row and the next require that such a break closes the list.
        QTest::newRow("final line break after the word (a paste)") << "Hi /gr\n" << false << "";
        QTest::newRow("lone slash and a line break") << "/\n" << false << "";
    }
    void trigger() {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QFETCH(QString, query);
        const auto found = shortcuts::trigger(text);
        QCOMPARE(found.has_value(), opens);
        // The comparison above ends the row on a mismatch, so the optional holds a value here.
        // Rows that do not open have "" as query only to fill the column.
        if (opens)
            QCOMPARE(*found, query);
    }

    void filtered_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty query keeps every record in order")
            << "" << QStringList{"Greeting", "Pricing", "", "7"};
        QTest::newRow("title, ignoring case") << "GR" << QStringList{"Greeting"};
        QTest::newRow("body, ignoring case") << "plans" << QStringList{"Pricing"};
        QTest::newRow("missing title but matching body") << "bye" << QStringList{""};
        // This record has no body, so only its number, read as the text "7", can match.
        QTest::newRow("numeric title as text") << "7" << QStringList{"7"};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }
    void filtered() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Five elements go in but an empty query gives four: the bare string is not an object and
        // is dropped.
        const QJsonArray list{shortcut(QStringLiteral("Greeting"), QStringLiteral("Hello there!")),
                              QStringLiteral("not a record"),
                              shortcut(QStringLiteral("Pricing"), QStringLiteral("Our PLANS start at $9")),
                              shortcut(QJsonValue::Null, QStringLiteral("Good bye")),
                              shortcut(7, QJsonValue::Undefined)};
        QStringList shown;
        for (const QJsonValue value : shortcuts::filtered(list, query)) {
            const QJsonValue title = value.toObject().value(QStringLiteral("title"));
            // toString() gives an empty string for anything but a string, so without the number
            // branch the title 7 would look like the null one.
            shown << (title.isDouble() ? QString::number(title.toInt()) : title.toString());
        }
        QCOMPARE(shown, expected);
    }

    void applied_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonObject>("chosen");
        QTest::addColumn<QString>("expected");
        const QJsonObject greeting = shortcut(QStringLiteral("gr"), QStringLiteral("Hello, how can I help?"));
        QTest::newRow("word before keeps one space") << "Hi /gr" << greeting << "Hi Hello, how can I help?";
        QTest::newRow("slash alone becomes the body") << "/gr" << greeting << "Hello, how can I help?";
        // The space in "Hi /gr" and the line break in "Hi\n/g" survive, but a tab is replaced
        // along with the slash word, which joins "Hi" to the body.
        QTest::newRow("tab before the slash is not kept")
            << "Hi\t/gr" << greeting << "HiHello, how can I help?";
        QTest::newRow("line break before the slash is kept")
            << "Hi\n/g" << greeting << "Hi\nHello, how can I help?";
        QTest::newRow("no slash word leaves the text") << "Hi there" << greeting << "Hi there";
        // Matches the trigger row for the same text: where no list opens, nothing is replaced.
        QTest::newRow("pasted word with its line break is not replaced") << "Hi /gr\n"
                                                                         << greeting << "Hi /gr\n";
        QTest::newRow("leading spaces stay") << "   /gr" << greeting << "   Hello, how can I help?";
        QTest::newRow("empty body, no title keeps the space")
            << " /x" << shortcut(QJsonValue::Null, QJsonValue::Null) << " ";
        // With a title present the space before the slash goes too: " /x" becomes "", where the
        // untitled record above leaves " ".
        QTest::newRow("empty body with a title gives the empty body")
            << " /x" << shortcut(QStringLiteral("t"), QJsonValue::Undefined) << "";
    }
    void applied() {
        QFETCH(QString, text);
        QFETCH(QJsonObject, chosen);
        QFETCH(QString, expected);
        QCOMPARE(shortcuts::applied(text, chosen), expected);
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display. The moc include must
// follow the class, because Q_OBJECT is used in a source file here.
QTEST_GUILESS_MAIN(ComposerShortcutsTest)
#include "composer_shortcuts_test.moc"
