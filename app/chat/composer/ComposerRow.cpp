#include "chat/composer/ComposerRow.h"

#include "chat/composer/SpellHighlighter.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace tamsorel {
namespace {

constexpr int kIconSize = 24;
// The text's distance from the field's ends.
constexpr int kTextInset = 14;

QToolButton* iconButton(const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(40, 40);
    return button;
}

} // namespace

ComposerField::ComposerField(QWidget* parent)
    : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(QString::fromUtf8(ComposerRow::kHint));
    setAccessibleName(QStringLiteral("Message"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(theme::bodyFont());
    // Tab belongs to the focus chain (and to the shortcut list), never to the text.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    // The scroll bar, once there is one, keeps clear of the rounded corners.
    theme::followStyleSheet(this, [] {
        return QStringLiteral(
                   "QPlainTextEdit { background: transparent; border: none; selection-background-color: %1; }"
                   "QScrollBar:vertical { margin: 12px 4px 12px 0; }")
            .arg(theme::hex(theme::accent));
    });
    placeViewport();
    setFixedHeight(kHeight);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerField::onContentsChanged);
    spelling = new SpellHighlighter(this);
}

QString ComposerField::text() const {
    // The raw text keeps no-break spaces as typed; only the line breaks need a common form.
    QString raw = document()->toRawText();
    for (QChar& c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return raw;
}

void ComposerField::setText(const QString& text) {
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void ComposerField::insert(const QString& text) {
    // Text from elsewhere may end its lines the Windows way; a "\r" would become a line of its
    // own.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cursor = textCursor();
    cursor.insertText(lines);
    setTextCursor(cursor);
    ensureCursorVisible();
}

int ComposerField::cursorPosition() const {
    return textCursor().position();
}

void ComposerField::setCursorPosition(int position) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(qBound(0, position, static_cast<int>(document()->characterCount()) - 1));
    setTextCursor(cursor);
}

void ComposerField::setSelection(int start, int length) {
    const int last = document()->characterCount() - 1;
    QTextCursor cursor = textCursor();
    cursor.setPosition(qBound(0, start, last));
    cursor.setPosition(qBound(0, start + length, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool ComposerField::hasSelectedText() const {
    return textCursor().hasSelection();
}

void ComposerField::deselect() {
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}

int ComposerField::shownLines() const {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    int lines = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid() && lines <= kMaxLines;
         block = block.next()) {
        // Lays the block out when it has not been yet; only the first few blocks are needed.
        layout->blockBoundingRect(block);
        lines += qMax(1, block.lineCount());
    }
    return qMax(1, lines);
}

void ComposerField::setPlaceholderText(const QString& text) {
    hint = text;
    viewport()->update();
}

int ComposerField::lineHeight() const {
    return qCeil(QFontMetricsF(font()).lineSpacing());
}

void ComposerField::placeViewport() {
    // The same place for the first line as the one-line field had: centred, 14 pixels in. The
    // text area is one pixel taller than its lines: QPlainTextEdit counts a line as shown only
    // with a pixel to spare, and would offer to scroll a single line otherwise.
    const int free = kHeight - lineHeight();
    const int top = (free + 1) / 2;
    setViewportMargins(kTextInset, top, kTextInset, qMax(0, free - top - 1));
}

void ComposerField::fitHeight() {
    const int lines = qMin(shownLines(), kMaxLines);
    const int height = kHeight + (lines - 1) * lineHeight();
    if (height == this->height() && minimumHeight() == height)
        return;
    if (height > this->height())
        emit aboutToGrow();
    setFixedHeight(height);
}

void ComposerField::onContentsChanged() {
    fitHeight();
    QString now = text();
    if (now == reportedText)
        return;
    reportedText = std::move(now);
    emit plainTextChanged(reportedText);
}

bool ComposerField::event(QEvent* event) {
    // Before QPlainTextEdit sees them: Tab would otherwise move the focus, and Ctrl+V paste.
    if (event->type() == QEvent::KeyPress && keyHandler && keyHandler(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::Paint)
        paintFrame();
    if (event->type() == QEvent::MouseButtonPress) {
        // A press on the rim around the text area counts as one into the text, as it did when
        // the field was a line edit.
        auto* press = static_cast<QMouseEvent*>(event);
        emit pressed();
        if (press->button() == Qt::LeftButton) {
            const QRect area = viewport()->rect();
            const QPoint at = viewport()->mapFrom(this, press->position().toPoint());
            setTextCursor(cursorForPosition(QPoint(qBound(area.left(), at.x(), area.right()),
                                                   qBound(area.top(), at.y(), area.bottom()))));
        }
        return true;
    }
    return QPlainTextEdit::event(event);
}

void ComposerField::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (hint.isEmpty() || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().placeholderText().color());
    const QRect area = viewport()->rect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop,
                     fontMetrics().elidedText(hint, Qt::ElideRight, area.width()));
}

void ComposerField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
            insert(QStringLiteral("\n"));
        } else {
            emit submitted();
        }
        event->accept();
        return;
    }
    // Tab moves the focus, which happens before the key gets here; a Tab that reaches the field
    // had nowhere to go and is no character either.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerField::paintFrame() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    const qreal border = focused ? theme::fieldFocusBorder : 0;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    // Fully rounded ends on one line; taller, the corners keep that radius.
    const qreal radius = qMin(box.height(), kHeight - border) / 2;
    painter.setBrush(theme::quietFill);
    painter.setPen(focused ? QPen(theme::accent, border) : Qt::NoPen);
    painter.drawRoundedRect(box, radius, radius);
}

void ComposerField::mousePressEvent(QMouseEvent* event) {
    emit pressed();
    QPlainTextEdit::mousePressEvent(event);
}

void ComposerField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        // The standard entry is the one bound to the paste key.
        if (action->shortcut() == QKeySequence(QKeySequence::Paste) ||
            action->objectName() == QLatin1String("edit-paste")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &ComposerField::pasteRequested);
            action->setEnabled(true);
        }
    }
    // A marked word's corrections come first.
    spelling->addSpellingActions(menu, event->pos());
    menu->popup(event->globalPos());
}

void ComposerField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text again.
    fitHeight();
}

void ComposerField::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    update(); // the outline
}

void ComposerField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    update();
}

void ComposerField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        placeViewport();
        fitHeight();
    }
}

SendButton::SendButton(QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Send"));
    setAccessibleName(QStringLiteral("Send"));
}

void SendButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme::accent;
    if (!isEnabled())
        fill = theme::withAlpha(theme::accent, 0.45);
    else if (isDown())
        fill = theme::accent.darker(112);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (hasFocus()) {
        painter.setPen(QPen(theme::accent.darker(130), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    icons::paint(painter, QRectF(rect()), QStringLiteral("arrow_upward"), theme::onFill, 22);
}

ComposerRow::ComposerRow(QWidget* parent)
    : QWidget(parent)
    , attach(iconButton(QStringLiteral("Attach file"), this))
    , emoji(iconButton(QStringLiteral("Emoji"), this))
    , input(new ComposerField(this))
    , send(new SendButton(this)) {
    theme::follow(this, [this] {
        attach->setIcon(icons::icon(QStringLiteral("attach_file"), theme::idleIcon, kIconSize));
        setEmojiOpen(emoji->property("open").toBool());
    });

    // The buttons stay beside the field's last line when it grows, where they are on one line:
    // the 40-pixel ones 2 pixels above its bottom, the send button level with it.
    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    tools->addWidget(attach);
    tools->addWidget(emoji);
    auto* toolsColumn = new QVBoxLayout;
    toolsColumn->setSpacing(0);
    toolsColumn->addStretch(1);
    toolsColumn->addLayout(tools);
    toolsColumn->addSpacing((ComposerField::kHeight - attach->height()) / 2);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 12, 10);
    layout->setSpacing(2);
    layout->addLayout(toolsColumn);
    layout->addSpacing(4);
    layout->addWidget(input, 1);
    layout->addSpacing(8);
    layout->addWidget(send, 0, Qt::AlignBottom);

    // The field first: the agent types, sends, and only then reaches for the extras.
    setTabOrder(input, send);
    setTabOrder(send, attach);
    setTabOrder(attach, emoji);

    connect(attach, &QToolButton::clicked, this, &ComposerRow::attachRequested);
    connect(emoji, &QToolButton::clicked, this, &ComposerRow::emojiToggleRequested);
    connect(send, &QAbstractButton::clicked, this, &ComposerRow::sendRequested);
    connect(input, &ComposerField::submitted, this, &ComposerRow::sendRequested);
}

void ComposerRow::setEmojiOpen(bool open) {
    emoji->setProperty("open", open);
    emoji->setIcon(open ? icons::icon(QStringLiteral("keyboard"), theme::accent, kIconSize)
                        : icons::icon(QStringLiteral("sentiment_satisfied_alt"), theme::idleIcon, kIconSize));
}

void ComposerRow::setSending(bool sending) {
    send->setEnabled(!sending);
}

} // namespace tamsorel
