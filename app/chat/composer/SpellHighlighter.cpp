#include "chat/composer/SpellHighlighter.h"

#include "platform/SpellService.h"
#include "ui/Theme.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

namespace tamsorel {
namespace {

QTextCharFormat misspeltFormat() {
    QTextCharFormat format;
    // The style maps this to the platform's own mark (a wavy line on most).
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(theme::danger);
    return format;
}

} // namespace

SpellHighlighter::SpellHighlighter(QPlainTextEdit* editor, SpellService* service)
    : QSyntaxHighlighter(static_cast<QObject*>(editor))
    , editor(editor)
    , editorObject(editor)
    , service(service ? service : &SpellService::instance()) {
    QTextDocument* document = editor->document();
    // Connected before the highlighter's own reaction to an edit, so that the blocks are drawn
    // knowing where the agent is typing.
    connect(document, &QTextDocument::contentsChange, this, &SpellHighlighter::onContentsChange);
    lastText = document->toPlainText();
    setDocument(document);
    // Drawn now, quietly, instead of in the highlighter's own first pass, which would tell the
    // field's owner that the text changed.
    redraw(std::nullopt);
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &SpellHighlighter::onCursorMoved);
    editor->installEventFilter(this);
    connect(this->service, &SpellService::answered, this, [this](bool anyMisspelt) {
        // A correct word is drawn as an unknown one: only a misspelt one changes the screen.
        if (!anyMisspelt)
            return;
        const QList<QTextBlock> blocks = std::exchange(waiting, {});
        for (const QTextBlock& block : blocks)
            if (block.isValid())
                redraw(block);
    });
    connect(this->service, &SpellService::changed, this, [this] {
        waiting.clear();
        redraw(std::nullopt);
    });
}

void SpellHighlighter::redraw(const std::optional<QTextBlock>& block) {
    // New marks are no change of the text. Without the blocker the document would say it
    // changed, and the field's owner would take it for typing (the draft, the shortcut popup).
    const QSignalBlocker quiet(document());
    if (block)
        rehighlightBlock(*block);
    else
        rehighlight();
}

void SpellHighlighter::onContentsChange(int position, int removed, int added) {
    if (removed == 0 && added == 0)
        return;
    // Qt reports marks drawn by the highlighter as a change of the same length; only a change
    // of the text is typing.
    QString text = document()->toPlainText();
    if (text == lastText)
        return;
    lastText = std::move(text);
    typedWord.reset();
    // Only the agent's own typing holds a word back; a draft put back or a text set is checked
    // whole.
    if (editor && editor->hasFocus())
        typedAt = position + added;
    else
        typedAt.reset();
}

void SpellHighlighter::onCursorMoved() {
    if (!editor || !typedAt)
        return;
    const int cursor = editor->textCursor().position();
    if (typedWord ? (cursor >= typedWord->start && cursor <= typedWord->end()) : cursor == *typedAt)
        return;
    releaseTypedWord();
}

void SpellHighlighter::releaseTypedWord() {
    typedAt.reset();
    if (const std::optional<WordSpan> word = std::exchange(typedWord, std::nullopt))
        redraw(document()->findBlock(int(word->start)));
}

SpellHighlighter::~SpellHighlighter() {
    // The base class lets go of the document as it goes, and the document then reports a
    // change; by then this object is only a QSyntaxHighlighter, so its own slot goes first.
    if (QTextDocument* document = this->document())
        disconnect(document, &QTextDocument::contentsChange, this, &SpellHighlighter::onContentsChange);
}

bool SpellHighlighter::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the field leaves the word too. A field that is being destroyed (it hides on the
    // way) is no text edit any more: compared by address, and asked what it is, not cast.
    if (event->type() == QEvent::FocusOut && watched == editorObject &&
        qobject_cast<QPlainTextEdit*>(watched))
        releaseTypedWord();
    return QSyntaxHighlighter::eventFilter(watched, event);
}

void SpellHighlighter::highlightBlock(const QString& text) {
    if (!service->isActive())
        return;
    const int base = currentBlock().position();
    QStringList unknown;
    for (const WordSpan& span : checkableWords(text)) {
        const QString word = text.mid(span.start, span.length);
        const std::optional<bool> correct = service->known(word);
        if (correct && *correct)
            continue;
        if (typedAt && base + span.start <= *typedAt && *typedAt <= base + span.end()) {
            typedWord = WordSpan{base + span.start, span.length};
            continue;
        }
        if (!correct)
            unknown.append(word);
        else
            setFormat(int(span.start), int(span.length), misspeltFormat());
    }
    if (unknown.isEmpty()) {
        waiting.removeAll(currentBlock());
        return;
    }
    if (!waiting.contains(currentBlock()))
        waiting.append(currentBlock());
    service->request(unknown);
}

std::optional<WordSpan> SpellHighlighter::misspeltWordAt(int position) const {
    if (!service->isActive())
        return std::nullopt;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    const QString text = block.text();
    const int offset = position - block.position();
    for (const WordSpan& span : checkableWords(text)) {
        if (offset < span.start || offset > span.end())
            continue;
        const WordSpan inDocument{block.position() + span.start, span.length};
        if (typedWord && *typedWord == inDocument)
            return std::nullopt;
        const std::optional<bool> correct = service->known(text.mid(span.start, span.length));
        if (correct && !*correct)
            return inDocument;
        return std::nullopt;
    }
    return std::nullopt;
}

bool SpellHighlighter::addSpellingActions(QMenu* menu, QPoint viewportPos) {
    if (!editor)
        return false;
    const std::optional<WordSpan> span = misspeltWordAt(editor->cursorForPosition(viewportPos).position());
    if (!span)
        return false;
    const int start = int(span->start);
    const int length = int(span->length);
    const QTextBlock block = document()->findBlock(start);
    const QString word = block.text().mid(start - block.position(), length);

    QAction* before = menu->actions().value(0);
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(before, separator);
    auto* add = new QAction(QStringLiteral("Add to dictionary"), menu);
    connect(add, &QAction::triggered, this, [this, word] { service->addToPersonal(word); });
    auto* ignore = new QAction(QStringLiteral("Ignore"), menu);
    connect(ignore, &QAction::triggered, this, [this, word] { service->ignore(word); });
    menu->insertActions(separator, {add, ignore});

    if (service->knownSuggestions(word)) {
        fillCorrections(menu, add, word, start, length);
        return true;
    }
    // The corrections come from the worker; the menu opens at once and takes them in when they
    // arrive.
    auto* looking = new QAction(QStringLiteral("Looking for suggestions…"), menu);
    looking->setEnabled(false);
    menu->insertAction(add, looking);
    connect(service, &SpellService::suggestionsArrived, looking,
            [this, menu = QPointer<QMenu>(menu), looking, add, word, start, length](const QString& ready) {
                if (ready != word || !menu)
                    return;
                fillCorrections(menu, add, word, start, length);
                delete looking;
            });
    service->requestSuggestions(word, kMaxSuggestions);
    return true;
}

void SpellHighlighter::fillCorrections(QMenu* menu, QAction* before, const QString& word, int start,
                                       int length) {
    const QStringList corrections = service->knownSuggestions(word).value_or(QStringList());
    for (const QString& correction : corrections.mid(0, kMaxSuggestions)) {
        auto* action = new QAction(correction, menu);
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
        connect(action, &QAction::triggered, this,
                [this, start, length, word, correction] { replaceWord(start, length, word, correction); });
        menu->insertAction(before, action);
    }
}

void SpellHighlighter::replaceWord(int start, int length, const QString& original,
                                   const QString& replacement) {
    if (!editor)
        return;
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    // The text may have moved under the open menu; a word that is no longer there stays alone.
    if (cursor.selectedText() != original)
        return;
    // One edit block: one undo brings the misspelt word back.
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    editor->setTextCursor(cursor);
}

} // namespace tamsorel
