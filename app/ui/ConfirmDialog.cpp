#include "ui/ConfirmDialog.h"

#include "ui/Theme.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace tamsorel {
namespace {

QString flatButtonStyle() {
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: none; border-radius: %2px;"
               " padding: 8px 16px; font-weight: 600; }"
               "QPushButton:hover { background: %3; }"
               "QPushButton:focus { outline: none; border: 2px solid %4; }")
        .arg(theme::hex(theme::textPrimary))
        .arg(theme::buttonRadius)
        .arg(theme::hex(theme::surface))
        .arg(theme::hex(theme::divider));
}

QPainterPath panel(const QRectF& box) {
    QPainterPath path;
    path.addRoundedRect(box, ConfirmDialog::kRadius, ConfirmDialog::kRadius);
    return path;
}

QString filledButtonStyle(const QColor& fill) {
    return QStringLiteral("QPushButton { background: %1; color: %5; border: none; border-radius: %2px;"
                          " padding: 8px 18px; font-weight: 600; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:focus { outline: none; border: 2px solid %4; }")
        .arg(theme::hex(fill))
        .arg(theme::buttonRadius)
        .arg(theme::hex(fill.darker(110)))
        .arg(theme::hex(fill.darker(130)))
        .arg(theme::hex(theme::onFill));
}

} // namespace

ConfirmDialog::ConfirmDialog(QWidget* parent, const Question& question)
    // The program's own white rounded card rather than the system's box.
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ConfirmDialog"));
    setWindowTitle(question.title);
    setAccessibleName(question.title);
    setModal(true);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);

    auto* title = new QLabel(question.title, this);
    title->setObjectName(QStringLiteral("ConfirmTitle"));
    // Questions quote the service's records (the visitor's address): text, never markup.
    title->setTextFormat(Qt::PlainText);
    theme::followStyleSheet(title, [] {
        return QStringLiteral("font-size: 18px; font-weight: 700; color: %1;")
            .arg(theme::hex(theme::textPrimary));
    });
    layout->addWidget(title);

    auto* body = new QLabel(question.text, this);
    body->setObjectName(QStringLiteral("ConfirmText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    theme::followStyleSheet(body, [] {
        return QStringLiteral("font-size: 14px; color: %1;").arg(theme::hex(theme::textSecondary));
    });
    layout->addWidget(body);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel = new QPushButton(question.cancelLabel, this);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    theme::followStyleSheet(cancel, flatButtonStyle);
    confirm = new QPushButton(question.confirmLabel, this);
    confirm->setCursor(Qt::PointingHandCursor);
    theme::followStyleSheet(confirm, [destructive = question.destructive] {
        return filledButtonStyle(destructive ? theme::danger : theme::accent);
    });
    // Enter never destroys: for a destructive action it answers no.
    QPushButton* byDefault = question.destructive || question.cancelIsDefault ? cancel : confirm;
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    byDefault->setDefault(true);
    byDefault->setFocus(Qt::OtherFocusReason);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
}

void ConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme::raised);
    painter.setPen(QPen(theme::divider, 1));
    painter.setBrush(theme::raised);
    painter.drawPath(panel(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

void ConfirmDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Rounded corners without a see-through window, which not every desktop can show.
    setMask(QRegion(panel(QRectF(rect())).toFillPolygon().toPolygon()));
}

QString ConfirmDialog::titleText() const {
    return findChild<QLabel*>(QStringLiteral("ConfirmTitle"))->text();
}

QString ConfirmDialog::bodyText() const {
    return findChild<QLabel*>(QStringLiteral("ConfirmText"))->text();
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget* parent, Question question) {
    auto answer = std::make_unique<DialogAnswer>();
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(parent, question);
    DialogAnswer* answerPtr = answer.get();
    // Both answers are delivered from the event loop, never from inside a destructor, so the
    // waiting task resumes when whatever owned the dialog is completely gone.
    connect(
        dialog, &QDialog::finished, answerPtr,
        [answerPtr](int result) { emit answerPtr->given(result == QDialog::Accepted); },
        Qt::QueuedConnection);
    connect(
        dialog, &QObject::destroyed, answerPtr, [answerPtr] { emit answerPtr->given(false); },
        Qt::QueuedConnection);
    dialog->open();
    // No time limit: a person answers, and the dialog always answers once, even when it is
    // destroyed unanswered.
    const bool yes = co_await qCoro(answerPtr, &DialogAnswer::given);
    if (dialog)
        dialog->deleteLater();
    co_return yes;
}

} // namespace tamsorel
