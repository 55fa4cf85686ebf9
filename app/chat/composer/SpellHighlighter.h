#pragma once

#include "chat/composer/SpellWords.h"

#include <QList>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <optional>

class QMenu;
class QPlainTextEdit;

namespace tamsorel {

class SpellService;

// Underlines the misspelt words of a text field as the platform does, with the words' answers
// from the spell service's worker: a block is drawn from the answers at hand, its unknown
// words are asked for, and the block alone is drawn again when a misspelt one comes back. The
// word being typed is not marked until the cursor leaves it.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    static constexpr int kMaxSuggestions = 5;

    explicit SpellHighlighter(QPlainTextEdit* editor, SpellService* service = nullptr);
    ~SpellHighlighter() override;
    SpellHighlighter(const SpellHighlighter&) = delete;
    SpellHighlighter& operator=(const SpellHighlighter&) = delete;

    // The marked word at a position of the document, if any.
    std::optional<WordSpan> misspeltWordAt(int position) const;
    // Puts the spelling actions of the marked word under `viewportPos` first in `menu`: up to
    // five corrections (each replaces the word as one undo step), "Add to dictionary" and
    // "Ignore", then a separator. False, and the menu unchanged, when no word is marked there.
    bool addSpellingActions(QMenu* menu, QPoint viewportPos);

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onContentsChange(int position, int removed, int added);
    void onCursorMoved();
    void releaseTypedWord();
    // Draws the marks of one block, or of all, again.
    void redraw(const std::optional<QTextBlock>& block);
    void fillCorrections(QMenu* menu, QAction* before, const QString& word, int start, int length);
    void replaceWord(int start, int length, const QString& original, const QString& replacement);

    QPointer<QPlainTextEdit> editor;
    // The same field, for telling its events apart while it is being destroyed.
    const QObject* editorObject;
    // The text as of the last edit seen.
    QString lastText;
    SpellService* service;
    // Blocks with words asked for and not yet answered.
    QList<QTextBlock> waiting;
    // Where the last typing ended; the word there stays unmarked while the cursor is in it.
    std::optional<int> typedAt;
    // The word that was left unmarked for that reason, in document positions.
    std::optional<WordSpan> typedWord;
};

} // namespace tamsorel
