#pragma once

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

class QToolButton;

namespace tamsorel {

class SpellHighlighter;

// The composer's reply field: light grey with fully rounded ends and an accent outline while it
// has the focus. It is one line tall until its text needs more: Shift+Enter or Alt+Enter start a
// new line, long lines wrap, and it grows up to `kMaxLines` lines, then scrolls. Enter sends.
// It holds plain text only. Its owner sees every key press before the field does, so that paste
// keys and the shortcut popup's keys never reach the field's own handling.
class ComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kMaxLines = 6;

    explicit ComposerField(QWidget* parent = nullptr);

    // Returns true when it has handled the key; the field then does nothing with it.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { keyHandler = std::move(handler); }

    // The text, its line breaks as "\n".
    QString text() const;
    // Replaces the text, with the caret at its end; like a new text, it cannot be undone.
    void setText(const QString& text);
    // Puts `text` in place of the selection, or at the caret, with the caret after it; undoable.
    void insert(const QString& text);
    int cursorPosition() const;
    void setCursorPosition(int position);
    void setSelection(int start, int length);
    bool hasSelectedText() const;
    void deselect();
    // The lines the text takes at the field's width, counted up to one more than `kMaxLines`.
    int shownLines() const;
    // The hint shown while the field is empty: one line, cut with an ellipsis where it does not
    // fit, as in a line edit (QPlainTextEdit's own would wrap it out of sight).
    QString placeholderText() const { return hint; }
    void setPlaceholderText(const QString& text);
    // Underlines misspelt words and puts their corrections into the context menu.
    SpellHighlighter* spellHighlighter() const { return spelling; }

signals:
    // Enter without Shift or Alt.
    void submitted();
    // The text itself changed; a change of its formats alone (a highlighter's) does not count.
    void plainTextChanged(const QString& text);
    // The field is about to take more lines: the conversation above it is about to get shorter.
    void aboutToGrow();
    // A click into the field.
    void pressed();
    // "Paste" chosen in the field's context menu; pasting goes through the composer's own
    // routing, like the paste keys.
    void pasteRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintFrame();
    int lineHeight() const;
    // Sets the inner margins that centre one line in `kHeight`.
    void placeViewport();
    void fitHeight();
    void onContentsChanged();

    std::function<bool(QKeyEvent*)> keyHandler;
    QString hint;
    SpellHighlighter* spelling = nullptr;
    // The text as last reported by `plainTextChanged`.
    QString reportedText;
};

// The round accent send button with a white upward arrow.
class SendButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 44;

    explicit SendButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The composer row: attach, emoji, the field and the send button. It draws and reports; the
// conversation decides.
class ComposerRow : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kHint = "Message…  Paste image or / shortcuts";

    explicit ComposerRow(QWidget* parent = nullptr);

    ComposerField* field() const { return input; }
    QAbstractButton* sendButton() const { return send; }
    QToolButton* attachButton() const { return attach; }
    QToolButton* emojiButton() const { return emoji; }

    // The emoji button shows a keyboard in the accent colour while the panel is open.
    void setEmojiOpen(bool open);
    // The send button is locked only while a send is starting.
    void setSending(bool sending);

signals:
    void attachRequested();
    void emojiToggleRequested();
    void sendRequested();

private:
    QToolButton* attach;
    QToolButton* emoji;
    ComposerField* input;
    SendButton* send;
};

} // namespace tamsorel
