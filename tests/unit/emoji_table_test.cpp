// The emoji table compiled in from Unicode's emoji-test.txt, and search by name.
#include "chat/composer/EmojiTable.h"

#include <QTest>

using namespace tamsorel;

namespace {

QStringList texts(const QList<int>& indices) {
    QStringList result;
    for (const int index : indices)
        result << emoji::text(emoji::all()[static_cast<std::size_t>(index)]);
    return result;
}

} // namespace

class EmojiTableTest : public QObject {
    Q_OBJECT
private slots:
    void holdsEveryFullyQualifiedEmojiInItsGroups() {
        // Unicode 15.0 (Debian 12) has 3,655 fully-qualified emoji; later versions only add.
        QVERIFY2(emoji::all().size() >= 3655, qPrintable(QString::number(emoji::all().size())));
        QStringList names;
        int next = 0;
        for (const emoji::Group& group : emoji::groups()) {
            names << QString::fromUtf8(group.name);
            // Groups are contiguous and together cover the table.
            QCOMPARE(group.first, next);
            QVERIFY(group.count > 0);
            next += group.count;
        }
        QCOMPARE(static_cast<std::size_t>(next), emoji::all().size());
        QCOMPARE(names, (QStringList{"Smileys & Emotion", "People & Body", "Animals & Nature", "Food & Drink",
                                     "Travel & Places", "Activities", "Objects", "Symbols", "Flags"}));
    }

    void oneEmojiOfEachGroup_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("group");
        QTest::newRow("smiley") << QString::fromUtf8("😀") << "grinning face" << 0;
        QTest::newRow("person") << QString::fromUtf8("👋") << "waving hand" << 1;
        QTest::newRow("animal") << QString::fromUtf8("🐶") << "dog face" << 2;
        QTest::newRow("food") << QString::fromUtf8("🍕") << "pizza" << 3;
        QTest::newRow("travel") << QString::fromUtf8("🚀") << "rocket" << 4;
        QTest::newRow("activity") << QString::fromUtf8("⚽") << "soccer ball" << 5;
        QTest::newRow("object") << QString::fromUtf8("💡") << "light bulb" << 6;
        QTest::newRow("symbol, with its variation selector") << QString::fromUtf8("⚠️") << "warning" << 7;
        QTest::newRow("flag") << QString::fromUtf8("🇩🇪") << "flag: Germany" << 8;
        QTest::newRow("skin-tone variant")
            << QString::fromUtf8("👋🏽") << "waving hand: medium skin tone" << 1;
        QTest::newRow("name beyond ASCII")
            << QString::fromUtf8("🇨🇼") << QString::fromUtf8("flag: Curaçao") << 8;
    }
    void oneEmojiOfEachGroup() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, group);
        const int index = emoji::indexOf(text);
        QVERIFY2(index >= 0, qPrintable(name));
        const emoji::Emoji& found = emoji::all()[static_cast<std::size_t>(index)];
        QCOMPARE(QString::fromUtf8(found.name), name);
        QCOMPARE(found.group, group);
        QCOMPARE(found.skinTone, name.contains(QLatin1String("skin tone")));
        // Skin-tone variants are found through search, not in the category grid.
        QCOMPARE(emoji::groupEntries(group).contains(index), !found.skinTone);
    }

    void onlyFullyQualifiedEmojiAreListed() {
        // U+263A alone is the unqualified form of the smiling face; only U+263A U+FE0F is kept.
        QCOMPARE(emoji::indexOf(QString::fromUtf8("\u263A")), -1);
        QVERIFY(emoji::indexOf(QString::fromUtf8("\u263A\uFE0F")) >= 0);
    }

    void searchByName_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("firstResults");
        QTest::addColumn<int>("count");
        QTest::newRow("one word, any case") << "PIZZA" << QStringList{QString::fromUtf8("🍕")} << 1;
        QTest::newRow("all words must match, in any order")
            << "hand waving" << QStringList{QString::fromUtf8("👋"), QString::fromUtf8("👋🏻")} << 6;
        QTest::newRow("base emoji before skin tones")
            << "thumbs up" << QStringList{QString::fromUtf8("👍"), QString::fromUtf8("👍🏻")} << 6;
        // Option+Space on a Mac types a no-break space; CJK input an ideographic one.
        QTest::newRow("no-break space between words")
            << QString::fromUtf8("red\u00A0heart") << QStringList{QString::fromUtf8("❤️")} << 1;
        QTest::newRow("ideographic space between words")
            << QString::fromUtf8("red\u3000heart") << QStringList{QString::fromUtf8("❤️")} << 1;
        QTest::newRow("thin space between words")
            << QString::fromUtf8("red\u2009heart") << QStringList{QString::fromUtf8("❤️")} << 1;
        QTest::newRow("blank finds nothing") << "   " << QStringList{} << 0;
        QTest::newRow("no such name") << "qwertyuiop" << QStringList{} << 0;
    }
    void searchByName() {
        QFETCH(QString, query);
        QFETCH(QStringList, firstResults);
        QFETCH(int, count);
        const QStringList found = texts(emoji::search(query));
        QCOMPARE(found.size(), count);
        QCOMPARE(found.mid(0, firstResults.size()), firstResults);
    }
};

QTEST_GUILESS_MAIN(EmojiTableTest)
#include "emoji_table_test.moc"
