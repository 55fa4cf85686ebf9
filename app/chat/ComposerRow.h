#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tamsorel {

// The bottom bar's writing row: attach, emoji, the message field and the round send button.
// Sending, attachments, emoji and shortcuts are not wired yet; the row only takes its place.
class ComposerRow : public QWidget {
    Q_OBJECT
public:
    explicit ComposerRow(QWidget* parent = nullptr);

    QLineEdit* field() const { return text; }
    QToolButton* sendButton() const { return send; }

private:
    QToolButton* attach = nullptr;
    QToolButton* emoji = nullptr;
    QLineEdit* text = nullptr;
    QToolButton* send = nullptr;
};

} // namespace tamsorel
