#pragma once

#include <QList>
#include <QStringView>

namespace tamsorel {

// Where a word stands in a text.
struct WordSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const WordSpan&) const = default;
};

// The words of a text a spell checker should see, in order. Addresses (web, e-mail), numbers
// (3.5, 10%, 1,000, and words with digits), emoji and "/" shortcut words are left out: they are
// not misspelt words, whatever a dictionary says. An apostrophe inside a word keeps it one
// word ("don't").
QList<WordSpan> checkableWords(QStringView text);

} // namespace tamsorel
