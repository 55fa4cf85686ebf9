// The composer's pieces on their own: the row, the field's keys and growth, the shortcut popup, the
// attachment chip and the emoji panel.
#include "chat/composer/AttachmentChip.h"
#include "chat/composer/ComposerRow.h"
#include "chat/composer/EmojiPanel.h"
#include "chat/composer/EmojiTable.h"
#include "chat/composer/PasteRouting.h"
#include "chat/composer/ShortcutPopup.h"
#include "support/Fixtures.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// Pixels of `image` that are clearly coloured, neither grey nor white.
int colouredPixels(const QImage& image) {
    // The count is in image pixels, so callers must compare it with the image's own width and
    // height, which can exceed the widget's size on a scaled screen.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Both limits are on a 0 to 255 scale. Saturation alone would let near-black pixels
            // through: (10, 0, 0) looks black but has saturation 255, and only its value of 10
            // rules it out.
            if (pixel.hsvSaturation() > 120 && pixel.value() > 60)
                ++count;
        }
    }
    return count;
}

bool showsColour(QWidget* widget, const QColor& colour) {
    // Grabbing renders the widget with its children, so anything drawn inside its bounds counts, a
    // focus ring as well as an icon.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may be off by up to 19, which tolerates smoothed edges and blending.
            // One matching pixel is enough, so the result says that the colour appears, not how
            // much of it.
            if (qAbs(pixel.red() - colour.red()) < 20 && qAbs(pixel.green() - colour.green()) < 20 &&
                qAbs(pixel.blue() - colour.blue()) < 20)
                return true;
        }
    }
    return false;
}

QJsonArray sampleShortcuts() {
    // The order matters to the popup test, which walks the rows by index: 0 is greeting, 1 is
    // pricing, 2 is goodbye.
    return QJsonArray{
        QJsonObject{{"title", "greeting"},
                    {"body", "Hi there! Thanks for reaching out. How can I help you today?"}},
        QJsonObject{{"title", "pricing"},
                    {"body",
                     "Our plans start at $9 per month for one website. Every plan includes unlimited chats, "
                     "file sharing and the mobile apps; larger teams get volume pricing."}},
        QJsonObject{{"title", "goodbye"}, {"body", "Thanks for chatting with us. Have a great day!"}},
    };
}

} // namespace

// Qt Test runs the private slots as tests, apart from init() and the slots ending in _data, which
// supply the rows for the test of the same name. Tests build their own widgets and share only what
// belongs to the application, such as its style sheet and the clipboard.
class ComposerWidgetsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so a row starts
    // from the same setup as a whole test.
    void init() {
        installMemoryPlatform();
        qApp->setStyleSheet(theme::styleSheet());
    }

    void rowHasItsTextsNamesAndTabOrder() {
        QWidget window;
        auto* row = new ComposerRow(&window);
        (new QVBoxLayout(&window))->addWidget(row);
        window.resize(520, 64);
        window.show();
        // Tab only moves the focus in a window that is up and active, so the window must be
        // exposed before the walk starts.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(row->field()->placeholderText(), QString::fromUtf8("Message…  Paste image or / shortcuts"));
        QCOMPARE(row->attachButton()->toolTip(), QStringLiteral("Attach file"));
        QCOMPARE(row->attachButton()->accessibleName(), QStringLiteral("Attach file"));
        QCOMPARE(row->emojiButton()->toolTip(), QStringLiteral("Emoji"));
        QCOMPARE(row->emojiButton()->accessibleName(), QStringLiteral("Emoji"));
        QCOMPARE(row->sendButton()->accessibleName(), QStringLiteral("Send"));
        QCOMPARE(row->sendButton()->size(), QSize(44, 44));

        // Field, send, attach, emoji.
        row->field()->setFocus();
        // Focus can arrive with the window's activation, after setFocus() has returned, hence the
        // retry instead of a plain check.
        QTRY_VERIFY(row->field()->hasFocus());
        const QList<QWidget*> order{row->sendButton(), row->attachButton(), row->emojiButton()};
        for (QWidget* next : order) {
            // The key goes to whichever widget holds the focus now, so each step starts where the
            // last one ended and the first wrong stop fails the test.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }

        // The send button is locked only while a send starts; an empty field does not lock it.
        QVERIFY(row->sendButton()->isEnabled());
        row->setSending(true);
        QVERIFY(!row->sendButton()->isEnabled());
        row->setSending(false);
        QVERIFY(row->sendButton()->isEnabled());

        // The emoji button turns to an accent keyboard while the panel is open (away from the
        // focus, whose ring is accent-coloured too).
        row->field()->setFocus();
        // The colour has to be absent first, or finding it after setEmojiOpen(true) would prove
        // nothing. The Tab walk above ended on this very button, which is why the focus was moved
        // back to the field.
        QVERIFY(!showsColour(row->emojiButton(), theme::accent));
        row->setEmojiOpen(true);
        QVERIFY(showsColour(row->emojiButton(), theme::accent));

        // Nothing has been typed in this test, so this also shows that the row passes on Return
        // from an empty field. Whether there is anything to send is not decided here.
        QSignalSpy sends(row, &ComposerRow::sendRequested);
        row->field()->setFocus();
        QTest::keyClick(row->field(), Qt::Key_Return);
        QCOMPARE(sends.size(), 1);
    }

    void pasteKeysNeverReachTheFieldsOwnPaste_data() {
        QTest::addColumn<int>("modifier");
        QTest::newRow("Ctrl+V / Command+V") << int(Qt::ControlModifier);
        QTest::newRow("Meta+V / Control+V on macOS") << int(Qt::MetaModifier);
    }
    void pasteKeysNeverReachTheFieldsOwnPaste() {
        QFETCH(int, modifier);
        // Gives the field's built-in paste something to insert: if the key got past the handler,
        // the text would end up longer than "ab".
        QApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
        ComposerField field;
        field.show();
        int pastes = 0;
        // The handler sees keys before the field acts on them. Returning true ends the key there;
        // returning false lets the field treat it as usual, which is how "a" and "b" still get
        // typed.
        field.setKeyHandler([&pastes](QKeyEvent* event) {
            if (!isPasteKey(*event))
                return false;
            ++pastes;
            return true;
        });
        QTest::keyClicks(&field, QStringLiteral("ab"));
        // The modifier travels through the data table as an int and is turned back into flags
        // here.
        QTest::keyClick(&field, Qt::Key_V, Qt::KeyboardModifiers(modifier));
        QCOMPARE(pastes, 1);
        QCOMPARE(field.text(), QStringLiteral("ab"));
    }

    // The field's keys, on the real widget: Enter sends, Shift or Alt with it starts a new line.
    void fieldKeys_data() {
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sends");
        // Every row starts by typing "Hi", so the rows list only the keys that follow and their
        // expected text includes those two letters.
        const auto typed = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
            QTestEventList events;
            events.addKeyClicks(QStringLiteral("Hi"));
            for (const auto& [key, modifiers] : keys)
                events.addKeyClick(key, modifiers);
            return events;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        // The text stays "Hi" after sending: the field only reports the submit and does not clear
        // itself.
        QTest::newRow("Enter sends") << typed({{Qt::Key_Return, none}}) << "Hi" << 1;
        // Keypad Enter is a different key code and carries KeypadModifier, which must not be
        // mistaken for a modifier that asks for a new line.
        QTest::newRow("keypad Enter sends") << typed({{Qt::Key_Enter, Qt::KeypadModifier}}) << "Hi" << 1;
        QTest::newRow("Shift+Enter breaks the line")
            << typed({{Qt::Key_Return, Qt::ShiftModifier}, {Qt::Key_A, none}}) << "Hi\na" << 0;
        QTest::newRow("Alt+Enter breaks the line")
            << typed({{Qt::Key_Return, Qt::AltModifier}, {Qt::Key_A, none}}) << "Hi\na" << 0;
        // No letter follows, so this row also checks that a trailing line break is kept in the
        // text.
        QTest::newRow("Shift+keypad Enter breaks the line")
            << typed({{Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier}}) << "Hi\n"
            << 0;
        QTest::newRow("two breaks, an empty line between") << typed({{Qt::Key_Return, Qt::ShiftModifier},
                                                                     {Qt::Key_Return, Qt::ShiftModifier},
                                                                     {Qt::Key_A, none}})
                                                           << "Hi\n\na" << 0;
        // Shift+Tab reaches a widget as Key_Backtab, so both directions are tried. Neither may
        // insert a tab character or send.
        QTest::newRow("Tab is no character")
            << typed({{Qt::Key_Tab, none}, {Qt::Key_Backtab, Qt::ShiftModifier}}) << "Hi" << 0;
        // The break has to be an undo step of its own. If it were merged with the typing before
        // it, one undo would take "Hi" away too.
        QTest::newRow("undo takes back the line break")
            << typed({{Qt::Key_Return, Qt::ShiftModifier}, {Qt::Key_Z, Qt::ControlModifier}}) << "Hi" << 0;
        QTest::newRow("select all, then a letter replaces every line")
            << typed(
                   {{Qt::Key_Return, Qt::ShiftModifier}, {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_B, none}})
            << "b" << 0;
    }
    void fieldKeys() {
        QFETCH(QTestEventList, keys);
        QFETCH(QString, text);
        QFETCH(int, sends);
        ComposerField field;
        field.resize(320, ComposerField::kHeight);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QSignalSpy submitted(&field, &ComposerField::submitted);
        // Replays the row's recorded keys on the shown field, in order, starting with the letters
        // of "Hi".
        keys.simulate(&field);
        QCOMPARE(field.text(), text);
        QCOMPARE(submitted.size(), sends);
    }

    // One line tall as long as one line is all there is; then a line more for each line of text,
    // every one of them in view, up to six; past that the field scrolls to the caret.
    void fieldGrowsToSixLinesThenScrolls() {
        // The stretch below the row takes up the spare height of the 400 pixel window. Without it
        // the layout could stretch the row, and its height would no longer follow the field's.
        QWidget window;
        auto* row = new ComposerRow(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row);
        layout->addStretch(1);
        window.resize(520, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ComposerField* field = row->field();
        field->setFocus();
        QCOMPARE(field->height(), ComposerField::kHeight);
        // The row is 20 pixels taller than its field at every size, and the checks below rely on
        // that fixed difference.
        QCOMPARE(row->height(), ComposerField::kHeight + 20);
        QTest::keyClicks(field, QStringLiteral("One line, and nothing more"));
        QCOMPARE(field->height(), ComposerField::kHeight);
        QCOMPARE(field->verticalScrollBar()->maximum(), 0);

        // A scroll range of 0 means no text lies outside the viewport. The bar's visibility is
        // checked separately because a bar can be shown even with nothing to scroll.
        const auto allInView = [field] {
            return field->verticalScrollBar()->maximum() == 0 && !field->verticalScrollBar()->isVisible();
        };
        // Slot 0 is only filler, so that heights.at(n) is the height for n lines; the wrapping
        // check below looks heights up that way.
        QList<int> heights{0, field->height()}; // by number of lines
        for (int line = 2; line <= ComposerField::kMaxLines; ++line) {
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field, QStringLiteral("line %1").arg(line));
            QVERIFY2(field->height() > heights.last(), qPrintable(QString::number(line)));
            // The field resizes at once, but the layout passes the new height on to the row in a
            // later turn of the event loop, so only the row's height is retried.
            QTRY_COMPARE(row->height(), field->height() + 20);
            QVERIFY2(allInView(), qPrintable(QString::number(line)));
            heights.append(field->height());
        }
        const int previous = heights.last();
        // Three lines past the limit: the height must stay at its maximum while the scroll range
        // opens up and the view follows the caret. A fixed height alone would also pass with the
        // caret out of sight.
        for (int line = ComposerField::kMaxLines + 1; line <= ComposerField::kMaxLines + 3; ++line) {
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field, QStringLiteral("line %1").arg(line));
            QCOMPARE(field->height(), previous);
            QVERIFY(field->verticalScrollBar()->maximum() > 0);
            QVERIFY(field->viewport()->rect().contains(field->cursorRect()));
        }
        QTRY_VERIFY(field->verticalScrollBar()->isVisible());

        // Long text wraps instead of running out of sight, and counts its lines too.
        field->setText(QString(20, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("word ")));
        // The text is "word " twenty times, 100 characters with no line break, so any count above
        // one can only come from wrapping.
        const int wrapped = field->shownLines();
        QVERIFY2(wrapped > 1 && wrapped <= ComposerField::kMaxLines, qPrintable(QString::number(wrapped)));
        QCOMPARE(field->height(), heights.at(wrapped));
        QVERIFY(allInView());

        field->clear();
        // Shrinking works like growing: the field is back to one line immediately, and the row
        // follows once the layout has run.
        QCOMPARE(field->height(), ComposerField::kHeight);
        QTRY_COMPARE(row->height(), ComposerField::kHeight + 20);
    }

    // A highlighter that only colours the text changes its formats, not its text: the composer
    // must not take that for typing (it would reopen a dismissed shortcut list, rewrite the draft).
    void formatsAloneAreNoTextChange() {
        ComposerField field;
        field.show();
        QSignalSpy changed(&field, &ComposerField::plainTextChanged);
        struct Marker : QSyntaxHighlighter {
            using QSyntaxHighlighter::QSyntaxHighlighter;
            // Underlines the whole block without touching a character, as a spelling checker would
            // do for a wrong word.
            void highlightBlock(const QString& text) override {
                QTextCharFormat wavy;
                wavy.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
                setFormat(0, static_cast<int>(text.size()), wavy);
            }
        };
        QTest::keyClicks(&field, QStringLiteral("teh"));
        // One signal for each typed letter; this is the baseline for the counts below.
        QCOMPARE(changed.size(), 3);
        Marker marker(field.document());
        // Reapplying formats makes the document report a change although its characters are the
        // same. The field has to compare the text itself, so the count stays at 3.
        marker.rehighlight();
        QCOMPARE(changed.size(), 3);
        // A real edit must still get through with the highlighter attached, otherwise a field that
        // had gone silent would pass too. The signal carries the full text, not just the added
        // part.
        QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(changed.size(), 4);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("teh\n"));
    }

    void shortcutPopupListsAndTakesKeys() {
        QWidget window;
        window.resize(480, 300);
        auto* popup = new ShortcutPopup(&window);
        // No layout manages the popup, so its parent places it. The height of 10 is provisional
        // and is replaced from sizeHint() once there are rows.
        popup->setGeometry(ShortcutPopup::kInset, 10, 480 - 2 * ShortcutPopup::kInset, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        popup->setShortcuts({});
        auto* empty = popup->findChild<QLabel*>();
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("No shortcuts yet. Add them in Settings on the web."));
        // With an empty list there is no row to apply, and -1 stands for that.
        QCOMPARE(popup->highlightedRow(), -1);

        QSignalSpy chosen(popup, &ShortcutPopup::shortcutChosen);
        QSignalSpy dismissed(popup, &ShortcutPopup::dismissed);
        // Keys are handed straight to handleKey(), so the popup needs no focus. True means the
        // popup used the key, false leaves it to the field.
        auto press = [popup](Qt::Key key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            return popup->handleKey(&event);
        };
        // With nothing to apply, Enter is left to the field (it sends); Tab stays in the field.
        QVERIFY(!press(Qt::Key_Return));
        QVERIFY(press(Qt::Key_Tab));
        QCOMPARE(chosen.size(), 0);

        QJsonArray many;
        // Twelve rows, so that the size hint is tested against its upper limit rather than with a
        // list that fits easily.
        for (int i = 0; i < 12; ++i)
            many.append(QJsonObject{{"title", QStringLiteral("s%1").arg(i)}, {"body", "body"}});
        popup->setShortcuts(many);
        QVERIFY(popup->sizeHint().height() <= ShortcutPopup::kMaxHeight);

        popup->setShortcuts(sampleShortcuts());
        popup->resize(popup->width(), popup->sizeHint().height());
        // A new list starts with its first row highlighted. Three times Down goes 0, 1, 2 and
        // stays at 2, since the highlight does not wrap around; Up then gives 1, so Tab applies
        // "pricing".
        QCOMPARE(popup->highlightedRow(), 0);
        QVERIFY(press(Qt::Key_Down));
        QVERIFY(press(Qt::Key_Down));
        QVERIFY(press(Qt::Key_Down)); // stays on the last
        QCOMPARE(popup->highlightedRow(), 2);
        QVERIFY(press(Qt::Key_Up));
        QVERIFY(press(Qt::Key_Tab));
        QCOMPARE(chosen.size(), 1);
        // The signal carries the shortcut as a whole JSON object, so the receiver gets title and
        // body together.
        QCOMPARE(chosen.first().first().toJsonObject().value("title").toString(), QStringLiteral("pricing"));
        QVERIFY(press(Qt::Key_Escape));
        QCOMPARE(dismissed.size(), 1);
        // A letter is not the popup's key even while rows are listed: it has to reach the field so
        // that typing goes on.
        QVERIFY(!press(Qt::Key_A));
    }

    void chipShowsAThumbnailOrAFileIcon() {
        AttachmentChip chip;
        chip.show();
        const PickedFile picture{
            QStringLiteral("paste-image.png"), 0, pngBytes(QColor(0x22, 0x88, 0xEE), {120, 80}), {}};
        chip.setFile(picture);
        // The thumbnail may appear after setFile() has returned, so the first one is waited for.
        QTRY_VERIFY(chip.showsThumbnail());
        QCOMPARE(chip.shownName(), QStringLiteral("paste-image.png"));
        // The composer hands the file in again at each change of its own (emoji panel, "/",
        // send lock): the thumbnail stays, without a flash of the file icon or a new decode.
        for (int redraw = 0; redraw < 3; ++redraw) {
            // An equal copy, not the same object: the chip has to recognise the file by what it
            // holds. The check that follows does not wait, so even a short fallback to the icon
            // would fail.
            chip.setFile(PickedFile(picture));
            QVERIFY(chip.showsThumbnail());
        }
        // Four calls to setFile() with the same picture, the first and three repeats, may cost one
        // decode in total.
        QCOMPARE(chip.thumbnailDecodes(), 1);

        const QString longName = QString(80, QLatin1Char('x')) + QStringLiteral(".pdf");
        chip.setFile(PickedFile{longName, 3, "pdf", QStringLiteral("/tmp/") + longName});
        // Changing to another file must drop the old picture at once, or the chip would show it
        // beside the new name.
        QVERIFY(!chip.showsThumbnail());
        // The name has 84 characters and is cut at its end, where an ellipsis (U+2026) replaces
        // the rest. The width is then measured in pixels, because the number of characters that
        // fit depends on the font.
        QVERIFY(chip.shownName().endsWith(QChar(0x2026)));
        QVERIFY(QFontMetrics(theme::font(13, QFont::DemiBold)).horizontalAdvance(chip.shownName()) <=
                AttachmentChip::kNameWidth);

        QSignalSpy removed(&chip, &AttachmentChip::removeRequested);
        auto* close = chip.findChild<QToolButton*>();
        QCOMPARE(close->accessibleName(), QStringLiteral("Remove attachment"));
        close->click();
        QCOMPARE(removed.size(), 1);
    }

    // Nothing chosen yet: the panel opens on the first group, not on an empty page; afterwards
    // on the recents.
    void emojiPanelOpensOnTheFirstGroupThenOnRecents() {
        EmojiPanel panel;
        panel.resize(480, EmojiPanel::kHeight);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Written as a number instead of kHeight, so that a change to the constant shows up here.
        QCOMPARE(panel.height(), 260);
        // Category numbers follow the tabs: recents come first and the first real group is the one
        // after it.
        QCOMPARE(panel.selectedCategory(), int(EmojiPanel::kRecents) + 1);
        QVERIFY(!panel.grid()->shownEmoji().isEmpty());
        panel.selectCategory(EmojiPanel::kRecents);
        QVERIFY(panel.grid()->shownEmoji().isEmpty());
        QCOMPARE(panel.grid()->emptyText(), QStringLiteral("No Recents"));
        QCOMPARE(panel.searchField()->placeholderText(), QStringLiteral("Search"));
        // Every button, the field's clear button too, has a name for screen readers.
        for (const QAbstractButton* button : panel.findChildren<QAbstractButton*>())
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->metaObject()->className()));

        // Smileys: the first cell is the grinning face.
        panel.selectCategory(1);
        QSignalSpy chosen(&panel, &EmojiPanel::emojiChosen);
        // cellRect() is in viewport coordinates, so the click goes to the viewport and not to the
        // grid around it.
        QTest::mouseClick(panel.grid()->viewport(), Qt::LeftButton, {}, panel.grid()->cellRect(0).center());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), QString::fromUtf8("😀"));

        QTest::keyClicks(panel.searchField(), QStringLiteral("pizza"));
        // The search narrows the grid to a single match, so cell 0, clicked next, is certain to be
        // the pizza. That makes it the second emoji chosen in this test.
        QCOMPARE(panel.grid()->shownEmoji(), QStringList{QString::fromUtf8("🍕")});
        QTest::mouseClick(panel.grid()->viewport(), Qt::LeftButton, {}, panel.grid()->cellRect(0).center());

        // Kept in the preferences: a new panel (as after a restart) opens on them, newest first.
        EmojiPanel reopened;
        // This panel is built after both clicks and never shown, so its recents must already be
        // loaded on construction. The pizza was chosen last and therefore comes before the
        // grinning face.
        QCOMPARE(reopened.selectedCategory(), int(EmojiPanel::kRecents));
        QCOMPARE(reopened.grid()->shownEmoji(),
                 (QStringList{QString::fromUtf8("🍕"), QString::fromUtf8("😀")}));
        // The first panel still has "pizza" in its search field. Going to the recents has to clear
        // it, or the filter would hide the other emoji.
        panel.showRecents();
        QVERIFY(panel.searchField()->text().isEmpty());
        QCOMPARE(panel.grid()->shownEmoji().size(), 2);
    }

    void emojiGridDrawsColourPictures() {
        // Checked first so that a machine without such a font fails with a clear message instead
        // of a puzzling pixel count.
        QVERIFY2(QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")) ||
                     QFontDatabase::families().contains(QStringLiteral("Apple Color Emoji")),
                 "a colour emoji font is missing: run scripts/setup");
        EmojiPanel panel;
        panel.resize(480, EmojiPanel::kHeight);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The recents page could be empty and would draw no emoji, so a real group is selected.
        panel.selectCategory(1);
        // Empty boxes or black outlines would give next to no coloured pixels.
        const QImage grid = panel.grid()->viewport()->grab().toImage();
        // More than a tenth of the grid must be coloured, which leaves room for the gaps between
        // cells: a 480 by 200 image has 96000 pixels and needs over 9600. The actual count is
        // printed on failure.
        QVERIFY2(colouredPixels(grid) > grid.width() * grid.height() / 10,
                 qPrintable(QString::number(colouredPixels(grid))));
    }
};

// Creates the QApplication that widgets need and runs the tests. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ComposerWidgetsTest)
#include "composer_widgets_test.moc"
