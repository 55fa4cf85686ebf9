#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>

class QPushButton;

namespace tamsorel {

// A modal question with two answers: a flat "Cancel" and a filled button that confirms (red
// when the action destroys something). Closing the dialog any other way answers no.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    struct Question {
        QString title;
        QString text;
        QString confirmLabel;
        bool destructive = false;
        // Enter answers no: for questions whose yes cannot be undone.
        bool cancelIsDefault = false;
        QString cancelLabel = QStringLiteral("Cancel");
    };

    // Shows the question over `parent`'s window and completes with true only for the confirm
    // button. The dialog belongs to `parent`: if `parent` goes away first, the answer is no.
    static QCoro::Task<bool> ask(QWidget* parent, Question question);

    static constexpr int kWidth = 380;
    static constexpr qreal kRadius = 16;

    ConfirmDialog(QWidget* parent, const Question& question);

    QString titleText() const;
    QString bodyText() const;
    QPushButton* confirmButton() const { return confirm; }
    QPushButton* cancelButton() const { return cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* confirm = nullptr;
    QPushButton* cancel = nullptr;
};

// Carries the answer of one dialog to the task waiting for it; it outlives the dialog, so an
// answer always arrives, also when the dialog is destroyed unanswered.
class DialogAnswer : public QObject {
    Q_OBJECT
signals:
    void given(bool yes);
};

} // namespace tamsorel
