#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>
#include <functional>

class QToolButton;

namespace tamsorel {

// The composer's one-line field: light grey with fully rounded ends and an accent outline while
// it has the focus. Its owner sees every key press before the field does, so that paste keys and
// the shortcut popup's keys never reach the field's own handling.
class ComposerField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit ComposerField(QWidget* parent = nullptr);

    // Returns true when it has handled the key; the field then does nothing with it.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { keyHandler = std::move(handler); }

signals:
    // A click into the field.
    void pressed();
    // "Paste" chosen in the field's context menu; pasting goes through the composer's own
    // routing, like the paste keys.
    void pasteRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<bool(QKeyEvent*)> keyHandler;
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
