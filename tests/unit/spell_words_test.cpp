// Which words of an answer are marked: the word rules over a tiny dictionary of our own.
#include "chat/composer/SpellWords.h"
#include "platform/SpellChecker.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;

namespace {

// The macro has to expand to a string literal, because it is joined to the rest of the path at
// compile time.
const QString kDictionaries = QStringLiteral(TAMSOREL_SOURCE_DIR "/tests/data/spelling");

// Each span is an offset and a length into the text, so the words come back as typed, in text
// order, and a word misspelt twice is listed twice.
QStringList misspelt(const QString& text, SpellChecker& checker) {
    QStringList found;
    for (const WordSpan& span : checkableWords(text)) {
        const QString word = text.mid(span.start, span.length);
        if (!checker.isCorrect(word))
            found.append(word);
    }
    return found;
}

} // namespace

class SpellWordsTest : public QObject {
    Q_OBJECT
private:
    // Shared by the test functions of this object, so a personal word list written by one of them
    // is still on disk for the next call of checker().
    QTemporaryDir dir;

    // The two overrides are static and outlive the call. Setting both again before each checker is
    // made keeps the folder chosen in noDictionaryMarksNothing from leaking into another test.
    std::unique_ptr<SpellChecker> checker() {
        SpellChecker::dictionaryFoldersForTests = {kDictionaries};
        SpellChecker::personalWordsPathForTests = dir.filePath(QStringLiteral("data/personal-words.txt"));
        return makeSpellChecker(QStringLiteral("en_TEST"));
    }

private slots:
    void wordRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("marked");
        // "ships" is expected among the marked words although it is good English: the test
        // dictionary is tiny, so a new row may only count on words which that dictionary holds.
        QTest::newRow("a misspelt word")
            << "helo visitor, your ordr ships today" << QStringList{"helo", "ordr", "ships"};
        QTest::newRow("web addresses")
            << "see https://exampel.com/pth?q=wrnog and www.exampel.org/x, (exampel.co.uk)." << QStringList{};
        QTest::newRow("e-mail address") << "write to jonh.doe@exampel.com." << QStringList{};
        QTest::newRow("numbers") << "3.5 10% 1,000 2nd 24/7 v2" << QStringList{};
        QTest::newRow("emoji") << QString::fromUtf8("thanks 😀👍🏽 ❤️") << QStringList{};
        QTest::newRow("shortcut word") << "/thnks and /ordr" << QStringList{};
        // Both the straight and the curly apostrophe belong to the word, while the quotes around
        // 'hello' must not make it a mistake.
        QTest::newRow("apostrophes") << QString::fromUtf8("don't don’t 'hello' dont") << QStringList{"dont"};
        // A hyphen separates words: "well-hello" is checked as two, and only "well" is marked.
        QTest::newRow("line breaks and hyphens")
            << "hello\nvisitr well-hello" << QStringList{"visitr", "well"};
    }

    void wordRules() {
        QFETCH(QString, text);
        QFETCH(QStringList, marked);
        const auto spelling = checker();
        // Without a dictionary isCorrect() accepts every word tried, so the rows that expect an
        // empty list would pass without testing anything.
        QVERIFY(spelling->isLoaded());
        QCOMPARE(spelling->language(), QStringLiteral("en_TEST"));
        QCOMPARE(misspelt(text, *spelling), marked);
    }

    void addedWordsAreKeptAndIgnoredOnesAreNot() {
        {
            const auto spelling = checker();
            QCOMPARE(misspelt(QStringLiteral("tamsorel Tamsorel Qwert"), *spelling),
                     (QStringList{"tamsorel", "Tamsorel", "Qwert"}));
            // Added in lower case, the word must also be accepted with a capital, as at the start
            // of a sentence.
            spelling->addToPersonal(QStringLiteral("tamsorel"));
            spelling->ignore(QStringLiteral("Qwert"));
            QCOMPARE(misspelt(QStringLiteral("tamsorel Tamsorel Qwert"), *spelling), QStringList{});
        }
        // The next run reads the personal list back; an ignored word was for one run only.
        const auto restarted = checker();
        // The first checker is gone by now, so this one can know "tamsorel" only from the file in
        // dir.
        QCOMPARE(misspelt(QStringLiteral("tamsorel Tamsorel Qwert"), *restarted), QStringList{"Qwert"});
    }

    void suggestionsAreCappedAndLikeliestFirst() {
        const auto spelling = checker();
        const QStringList found = spelling->suggestions(QStringLiteral("helo"), 5);
        QVERIFY(!found.isEmpty());
        QCOMPARE(found.first(), QStringLiteral("hello"));
        QVERIFY(spelling->suggestions(QStringLiteral("te"), 1).size() <= 1);
    }

    void noDictionaryMarksNothing() {
        // Nothing creates this subfolder, so the search for languages finds none.
        SpellChecker::dictionaryFoldersForTests = {dir.filePath(QStringLiteral("empty"))};
        QVERIFY(installedSpellLanguages().isEmpty());
        const auto spelling = makeSpellChecker();
        QVERIFY(!spelling->isLoaded());
        QVERIFY(spelling->isCorrect(QStringLiteral("qwxz")));
        QVERIFY(spelling->suggestions(QStringLiteral("qwxz"), 5).isEmpty());
    }

    void languageChoice_data() {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("chosen");
        const QStringList several{"de_DE", "en_GB", "en_US", "fr_FR"};
        QTest::newRow("the system's") << "" << several << "en_GB";
        QTest::newRow("the agent's") << "fr_FR" << several << "fr_FR";
        QTest::newRow("same language elsewhere") << "de_AT" << several << "de_DE";
        // Neither pt_BR nor another Portuguese is installed, so the first of the list, de_DE, is
        // expected, even though the system's en_GB is there too.
        QTest::newRow("the first installed") << "pt_BR" << several << "de_DE";
        QTest::newRow("none installed") << "en_US" << QStringList{} << "";
    }

    void languageChoice() {
        QFETCH(QString, wanted);
        QFETCH(QStringList, installed);
        QFETCH(QString, chosen);
        QCOMPARE(pickSpellLanguage(wanted, installed, QStringLiteral("en_GB")), chosen);
    }
};

QTEST_GUILESS_MAIN(SpellWordsTest)
#include "spell_words_test.moc"
