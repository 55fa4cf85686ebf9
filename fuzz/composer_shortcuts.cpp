// The "/" shortcuts on arbitrary text, typed, pasted and deleted at arbitrary caret positions:
// the list opens exactly when the text ends in a "/" word, with that word's letters as the
// query, and applying a shortcut replaces that word and nothing else.
#include "FuzzInput.h"
#include "chat/composer/ComposerShortcuts.h"

#include <QJsonObject>
#include <QRegularExpression>

using namespace tamsorel;

namespace {

// White space as the composer's patterns see it.
bool isSpace(const QString& text, qsizetype at) {
    static const QRegularExpression space(QStringLiteral("\\s"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return space
        .match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

// Where the last word of the text begins: after the last white space.
qsizetype lastWordStart(const QString& text) {
    qsizetype at = text.size();
    while (at > 0 && !isSpace(text, at - 1))
        --at;
    return at;
}

void check(const QString& text, const QJsonObject& shortcut) {
    // The pattern reader matches nothing in a text with half a surrogate pair; such a text
    // only must not upset it.
    if (!text.isValidUtf16()) {
        (void)shortcuts::trigger(text);
        (void)shortcuts::applied(text, shortcut);
        return;
    }
    const qsizetype word = lastWordStart(text);
    const bool slashWord = word < text.size() && text.at(word) == u'/';
    const std::optional<QString> query = shortcuts::trigger(text);
    FUZZ_CHECK(query.has_value() == slashWord);
    if (slashWord)
        FUZZ_CHECK(*query == text.mid(word + 1));

    const QString title = shortcut.value(QStringLiteral("title")).toString();
    const QString body = shortcut.value(QStringLiteral("body")).toString();
    QString expected = text;
    if (slashWord) {
        // The white space before the word goes with it; a plain space or a line break comes back.
        const bool spaceBefore = word > 0;
        const bool kept = spaceBefore && (text.at(word - 1) == u' ' || text.at(word - 1) == u'\n');
        expected =
            text.left(spaceBefore ? word - 1 : word) + (kept ? QString(text.at(word - 1)) : QString()) + body;
    }
    if (expected.trimmed().isEmpty() && !title.isEmpty())
        expected = body;
    FUZZ_CHECK(shortcuts::applied(text, shortcut) == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    QJsonObject shortcut;
    if (in.flag())
        shortcut.insert(QStringLiteral("title"), in.text(4));
    if (in.flag())
        shortcut.insert(QStringLiteral("body"), in.text(12));
    QString text;
    qsizetype caret = 0;
    while (!in.empty()) {
        switch (in.byte() % 4) {
        case 0: // typed or pasted at the caret
        case 1: {
            const QString typed = in.text(6);
            text.insert(caret, typed);
            caret += typed.size();
            break;
        }
        case 2: // the caret moves
            caret = in.below(static_cast<int>(text.size()) + 1);
            break;
        default: // backspace
            if (caret > 0) {
                text.remove(caret - 1, 1);
                --caret;
            }
            break;
        }
        check(text, shortcut);
    }
    return 0;
}
