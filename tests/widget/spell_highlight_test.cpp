// Spell checking in a text field: the underline of a misspelt word and its right-click menu,
// on a bare QPlainTextEdit with the real spell service over a tiny dictionary of our own.
#include "chat/composer/ComposerRow.h"
#include "chat/composer/SpellHighlighter.h"
#include "platform/SpellChecker.h"
#include "platform/SpellService.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

using namespace tamsorel;

namespace {

// The words of the field drawn with the spelling mark.
QStringList markedWords(const QPlainTextEdit& edit) {
    QStringList words;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words.append(block.text().mid(range.start, range.length));
    }
    return words;
}

QAction* actionNamed(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QMenu* openMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            return menu;
    return nullptr;
}

QPoint pointOf(QPlainTextEdit& edit, int position) {
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    return edit.cursorRect(cursor).center();
}

} // namespace

class SpellHighlightTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        test::installMemoryPlatform();
        SpellChecker::dictionaryFoldersForTests = {
            QStringLiteral(TAMSOREL_SOURCE_DIR "/tests/data/spelling")};
        SpellChecker::personalWordsPathForTests = dir.filePath(QStringLiteral("personal-words.txt"));
        QTRY_COMPARE(SpellService::instance().language(), QStringLiteral("en_TEST"));
    }

    void misspeltWordIsUnderlinedAndASuggestionReplacesIt() {
        // Counted until the end: the highlighter's going still touches the document.
        int changes = 0;
        QPlainTextEdit edit;
        SpellHighlighter highlighter(&edit);
        edit.resize(400, 120);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Drawing the marks is no change of the text: the composer's reactions to typing (the
        // draft, the shortcut popup) do not run for it.
        connect(&edit, &QPlainTextEdit::textChanged, this, [&changes] { ++changes; });
        edit.setPlainText(QStringLiteral("helo visitor, see https://exampel.com"));
        QTRY_COMPARE(markedWords(edit), QStringList{"helo"});
        QCOMPARE(changes, 1);

        QMenu menu;
        menu.addAction(QStringLiteral("Select All"));
        QVERIFY(highlighter.addSpellingActions(&menu, pointOf(edit, 2)));
        QTRY_VERIFY(actionNamed(menu, QStringLiteral("hello")));
        QVERIFY(actionNamed(menu, QStringLiteral("Add to dictionary")));
        QVERIFY(actionNamed(menu, QStringLiteral("Ignore")));
        QVERIFY(menu.actions().size() <= SpellHighlighter::kMaxSuggestions + 5);
        // The suggestions come first and the field's own actions stay last.
        QCOMPARE(menu.actions().constFirst()->text(), QStringLiteral("hello"));
        QCOMPARE(menu.actions().constLast()->text(), QStringLiteral("Select All"));
        actionNamed(menu, QStringLiteral("hello"))->trigger();
        QCOMPARE(edit.toPlainText(), QStringLiteral("hello visitor, see https://exampel.com"));
        QTRY_COMPARE(markedWords(edit), QStringList{});
        // One undo brings the word back whole.
        edit.undo();
        QCOMPARE(edit.toPlainText(), QStringLiteral("helo visitor, see https://exampel.com"));

        // A correct word or an address offers nothing.
        QMenu other;
        QVERIFY(!highlighter.addSpellingActions(&other, pointOf(edit, 7)));
        QVERIFY(!highlighter.addSpellingActions(&other, pointOf(edit, 28)));
        QVERIFY(other.actions().isEmpty());
    }

    // The composer's own field: its right-click menu has the corrections before its own
    // actions, and the field reports the corrected text once.
    void theReplyFieldsMenuCorrectsAWord() {
        ComposerField field;
        field.resize(400, ComposerField::kHeight);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QStringList reported;
        connect(&field, &ComposerField::plainTextChanged, this,
                [&reported](const QString& text) { reported.append(text); });
        field.setText(QStringLiteral("thanks helo"));
        QTRY_COMPARE(markedWords(field), QStringList{"helo"});
        const QPoint at = pointOf(field, 9);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, field.viewport()->mapToGlobal(at));
        QApplication::sendEvent(field.viewport(), &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = openMenu()) && actionNamed(*menu, QStringLiteral("hello")));
        QVERIFY(actionNamed(*menu, QStringLiteral("Ignore")));
        QVERIFY(menu->actions().size() > 4); // the field's own actions follow
        actionNamed(*menu, QStringLiteral("hello"))->trigger();
        menu->close();
        QCOMPARE(field.text(), QStringLiteral("thanks hello"));
        QTRY_COMPARE(markedWords(field), QStringList{});
        QCOMPARE(reported, (QStringList{"thanks helo", "thanks hello"}));
    }

    void theWordBeingTypedIsMarkedOnceTheCursorLeavesIt() {
        QPlainTextEdit edit;
        SpellHighlighter highlighter(&edit);
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        QTest::keyClicks(&edit, QStringLiteral("thanks vistor"));
        QTRY_VERIFY(SpellService::instance().isIdle());
        QCOMPARE(markedWords(edit), QStringList{});
        QTest::keyClick(&edit, Qt::Key_Space);
        QTRY_COMPARE(markedWords(edit), QStringList{"vistor"});
        // Back into the word and typing in it: unmarked again until the cursor goes.
        QTest::keyClick(&edit, Qt::Key_Left);
        QTest::keyClick(&edit, Qt::Key_Left);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClicks(&edit, QStringLiteral("sr"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("thanks vistsrr "));
        QTRY_VERIFY(SpellService::instance().isIdle());
        QCOMPARE(markedWords(edit), QStringList{});
        QTest::keyClick(&edit, Qt::Key_End);
        QTRY_COMPARE(markedWords(edit), QStringList{"vistsrr"});
    }

    void addedAndIgnoredWordsLoseTheirMark() {
        QPlainTextEdit edit;
        SpellHighlighter highlighter(&edit);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setPlainText(QStringLiteral("Tamsorel qwert"));
        QTRY_COMPARE(markedWords(edit), (QStringList{"Tamsorel", "qwert"}));
        QMenu menu;
        QVERIFY(highlighter.addSpellingActions(&menu, pointOf(edit, 1)));
        actionNamed(menu, QStringLiteral("Add to dictionary"))->trigger();
        QCOMPARE(markedWords(edit), QStringList{"qwert"});
        QMenu second;
        QVERIFY(highlighter.addSpellingActions(&second, pointOf(edit, 10)));
        actionNamed(second, QStringLiteral("Ignore"))->trigger();
        QCOMPARE(markedWords(edit), QStringList{});
        // The answers that were on their way before the change do not bring the marks back.
        QTRY_VERIFY(SpellService::instance().isIdle());
        QCOMPARE(markedWords(edit), QStringList{});
        QFile personal(SpellChecker::personalWordsPathForTests);
        QVERIFY(personal.open(QIODevice::ReadOnly));
        QCOMPARE(personal.readAll(), QByteArray("Tamsorel\n"));
        // Both are still accepted by the dictionary opened after a change of the switch.
        SpellService::instance().setSwitchedOn(false);
        SpellService::instance().setSwitchedOn(true);
        QTRY_VERIFY(SpellService::instance().isActive());
        QTRY_VERIFY(SpellService::instance().isIdle());
        QCOMPARE(markedWords(edit), QStringList{});
    }

    void switchedOffMarksNothing() {
        QPlainTextEdit edit;
        SpellHighlighter highlighter(&edit);
        edit.setPlainText(QStringLiteral("helo"));
        QTRY_COMPARE(markedWords(edit), QStringList{"helo"});
        SpellService::instance().setSwitchedOn(false);
        QCOMPARE(markedWords(edit), QStringList{});
        QMenu menu;
        QVERIFY(!highlighter.addSpellingActions(&menu, pointOf(edit, 1)));
        SpellService::instance().setSwitchedOn(true);
        QTRY_COMPARE(markedWords(edit), QStringList{"helo"});
    }
};

QTEST_MAIN(SpellHighlightTest)
#include "spell_highlight_test.moc"
