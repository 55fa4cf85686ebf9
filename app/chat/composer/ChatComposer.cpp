/*
 * Holds the state of a reply being written and carries it through sending, failure and retry.
 * Signals from the field, buttons, popup and overlay change a few state fields, and apply() then
 * brings the widgets in line with them. Slow work runs in detached coroutines that hold a QPointer
 * to the composer and check it after a wait, because the composer may be gone by then. send()
 * records the reply in the Outbox before uploading; a failure goes through giveBack() to whichever
 * composer is registered for the conversation, or into its draft. Two static tables, one of
 * composers and one of returned files, link composers that come and go.
 */
#include "chat/composer/ChatComposer.h"

#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/Records.h"
#include "chat/ChatImages.h"
#include "chat/ChatTestSeam.h"
#include "chat/composer/AttachmentChip.h"
#include "chat/composer/ComposerRow.h"
#include "chat/composer/ComposerShortcuts.h"
#include "chat/composer/EmojiPanel.h"
#include "chat/composer/Outbox.h"
#include "chat/composer/PasteRouting.h"
#include "chat/composer/ShortcutPopup.h"
#include "platform/Async.h"
#include "platform/FilePicker.h"
#include "platform/Platform.h"
#include "platform/Timing.h"
#include "ui/Snack.h"

#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

// The popup keeps this much space between itself and the composer below it.
constexpr int kPopupGap = 8;

QString microsecondsNow() {
    using namespace std::chrono;
    return QString::number(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// The first local file among dragged or dropped data.
std::optional<QString> droppedFile(const QMimeData* data) {
    if (!data)
        return std::nullopt;
    // Folders and web addresses are passed over, so a folder dragged together with a file yields
    // the file.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    }
    return std::nullopt;
}

} // namespace

// The chip is built inside chipRow, so chipRow must stay declared before attachmentChip in the
// class. The popup is a child of the overlay, not of the composer, so that it can float over the
// messages.
ChatComposer::ChatComposer(ComposerHost& host, QWidget* overlay, QWidget* parent, DraftStore drafts)
    : QWidget(parent)
    , host(host)
    , conversationId(host.conversationId())
    , overlay(overlay)
    , drafts(std::move(drafts))
    , chipRow(new QWidget(this))
    , attachmentChip(new AttachmentChip(chipRow))
    , composerRow(new ComposerRow(this))
    , emoji(new EmojiPanel(this))
    , popup(new ShortcutPopup(overlay)) {
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(16, 10, 16, 0);
    chipLayout->addWidget(attachmentChip);
    chipLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(chipRow);
    layout->addWidget(composerRow);
    layout->addWidget(emoji);
    // Both start explicitly hidden: apply() reads isHidden() to tell whether showing one will make
    // the composer taller.
    chipRow->hide();
    emoji->hide();
    popup->hide();
    // Error messages stand above the field, so that the agent reads them and types on.
    setProperty(Snack::kKeepClear, true);

    // The conversation's unsent text comes back first, before the popup can react to it, and
    // with it the file of a reply that failed while no composer was on screen.
    composerRow->field()->setText(this->drafts.load(conversationId));
    // The file is taken out of the table, so a later composer of the same conversation doesn't get
    // it a second time.
    if (const auto found = returnedFiles().constFind(conversationId); found != returnedFiles().cend()) {
        attached = *found;
        returnedFiles().erase(found);
    }
    liveComposers().insert(conversationId, this);
    // Each change of the text restarts the single-shot timer, so a run of typing is saved once,
    // after the pause.
    draftTimer.setSingleShot(true);
    connect(&draftTimer, &QTimer::timeout, this, &ChatComposer::saveDraft);

    ComposerField* field = composerRow->field();
    field->setKeyHandler([this](QKeyEvent* event) { return onComposeKey(event); });
    // A change of text lifts an earlier dismissal. Caret moves, connected below, don't, so the
    // popup stays closed while the agent moves through the same text.
    connect(field, &ComposerField::plainTextChanged, this, [this] {
        dismissedFor.reset();
        draftTimer.start(Timing::scaled(kDraftDelay));
        onComposeChanged();
    });
    connect(field, &QPlainTextEdit::cursorPositionChanged, this, &ChatComposer::onComposeChanged);
    // A taller field makes the messages shorter: an agent reading the newest keeps it in view.
    connect(field, &ComposerField::aboutToGrow, this, [this] {
        if (this->host.showsNewest())
            this->host.scrollToBottom();
    });
    connect(field, &ComposerField::pressed, this, [this] {
        if (emojiOpen)
            setEmojiOpen(false);
    });
    connect(field, &ComposerField::pasteRequested, this, [this] { startDetached(handlePaste()); });
    connect(composerRow, &ComposerRow::sendRequested, this, [this] { startDetached(send()); });
    connect(composerRow, &ComposerRow::attachRequested, this, [this] { startDetached(pickFile()); });
    connect(composerRow, &ComposerRow::emojiToggleRequested, this, [this] { setEmojiOpen(!emojiOpen); });
    connect(attachmentChip, &AttachmentChip::removeRequested, this,
            [this] { setAttachedFile(std::nullopt); });
    // While the agent is searching in the panel the focus stays there, so that several emoji can
    // be picked in a row.
    connect(emoji, &EmojiPanel::emojiChosen, this, [this](const QString& chosen) {
        composerRow->field()->insert(chosen);
        if (!emoji->searchField()->hasFocus())
            composerRow->field()->setFocus();
    });
    connect(popup, &ShortcutPopup::shortcutChosen, this, &ChatComposer::applyShortcut);
    // Remembers the exact text, which keeps onComposeChanged() from opening the popup again at the
    // next caret move.
    connect(popup, &ShortcutPopup::dismissed, this, [this] {
        dismissedFor = text();
        shortcutsOpen = false;
        apply();
    });

    // The overlay's own events are needed here: its resizes move the popup, and files are dropped
    // on it.
    overlay->setAcceptDrops(true);
    overlay->installEventFilter(this);
    apply();
}

// A newer composer may already have registered for this conversation, so the entry goes only if it
// still points here. A running timer means the last change isn't saved yet; the field is still
// alive at this point, so text() can be read.
ChatComposer::~ChatComposer() {
    if (liveComposers().value(conversationId) == this)
        liveComposers().remove(conversationId);
    if (draftTimer.isActive())
        saveDraft();
}

// The table has no lock and is for the UI thread. The QPointer turns null if a composer is
// destroyed.
QHash<qint64, QPointer<ChatComposer>>& ChatComposer::liveComposers() {
    static QHash<qint64, QPointer<ChatComposer>> composers;
    return composers;
}

// Holds one file per conversation; a later failure replaces the earlier file.
QHash<qint64, PickedFile>& ChatComposer::returnedFiles() {
    static QHash<qint64, PickedFile> files;
    return files;
}

QString ChatComposer::text() const {
    return composerRow->field()->text();
}

void ChatComposer::saveDraft() {
    // Stopping the timer spares a second write of the same text when the save didn't come from the
    // timer.
    draftTimer.stop();
    drafts.save(conversationId, text());
}

void ChatComposer::snack(const QString& message) {
    Snack::show(this, message);
}

QCoro::Task<void> ChatComposer::loadShortcuts() {
    QPointer<ChatComposer> guard(this);
    try {
        const QJsonObject answer = co_await Api::get(endpoints::shortcuts());
        // The composer may have been deleted during the request, and its members must not be
        // touched then.
        if (!guard)
            co_return;
        shortcuts = records::arrayOf(answer, QStringLiteral("shortcuts"));
        apply();
    } catch (...) {
        // No shortcuts for this conversation; the popup says how to add some.
    }
}

QJsonArray ChatComposer::filteredShortcuts() const {
    // Before `::` the name means the namespace, and as an argument it means the member list.
    return shortcuts::filtered(shortcuts, query);
}

// Runs after text changes and caret moves. The popup opens when the text holds a trigger and
// wasn't dismissed for exactly this text; with no dismissal the empty optional differs from any
// text.
void ChatComposer::onComposeChanged() {
    const QString current = text();
    const std::optional<QString> found = shortcuts::trigger(current);
    if (found && dismissedFor != current) {
        // A caret move leaves the query as it was, and the popup needs no refresh.
        if (shortcutsOpen && query == *found)
            return;
        shortcutsOpen = true;
        query = *found;
        // The emoji panel and the popup exclude each other; setEmojiOpen() does the same from its
        // side.
        emojiOpen = false;
        apply();
    } else if (shortcutsOpen) {
        shortcutsOpen = false;
        apply();
    }
}

void ChatComposer::applyShortcut(const QJsonObject& shortcut) {
    ComposerField* field = composerRow->field();
    field->setText(shortcuts::applied(text(), shortcut));
    field->setCursorPosition(static_cast<int>(field->text().size()));
    // Cleared after the text is set, so that it overrides what the change handler made of the new
    // text.
    shortcutsOpen = false;
    apply();
    field->setFocus();
}

// The order matters: paste comes first, then an open popup may take the key, and Escape closes the
// emoji panel if the popup didn't use it. False leaves the key to the field.
bool ChatComposer::onComposeKey(QKeyEvent* event) {
    if (isPasteKey(*event)) {
        startDetached(handlePaste());
        return true;
    }
    if (shortcutsOpen && popup->handleKey(event))
        return true;
    if (emojiOpen && event->key() == Qt::Key_Escape) {
        setEmojiOpen(false);
        return true;
    }
    return false;
}

QCoro::Task<void> ChatComposer::handlePaste() {
    QPointer<ChatComposer> guard(this);
    // A local of the coroutine, so the source lives until the routing below has finished.
    auto source = ChatTestSeam::clipboard ? ChatTestSeam::clipboard() : systemClipboard();
    const PasteOutcome outcome = co_await routePaste(source);
    if (!guard)
        co_return;
    switch (outcome.kind) {
    case PasteOutcome::Kind::Attach:
        // Replaces a file that was already attached.
        setAttachedFile(outcome.file);
        break;
    case PasteOutcome::Kind::InsertText:
        // Replaces the selection; the caret ends up after the inserted text.
        composerRow->field()->insert(outcome.text);
        break;
    case PasteOutcome::Kind::Nothing:
        break;
    }
}

QString ChatComposer::attachStartFolder() {
    QString last = Platform::preferences().text(QString::fromLatin1(kAttachFolderKey)).value_or(QString());
    // The remembered folder may have been deleted or unmounted since, so it is checked on disk
    // before use.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QCoro::Task<void> ChatComposer::pickFile() {
    QPointer<ChatComposer> guard(this);
    const std::optional<QString> picked = co_await Platform::filePicker().pickFile(this, attachStartFolder());
    if (!guard)
        co_return;
    const QString path = picked.value_or(QString());
    // No pick and an empty path both end here, leaving the remembered folder and the attachment
    // alone.
    if (path.isEmpty())
        co_return;
    // Stored before the file is read, so the folder is remembered even if reading fails.
    Platform::preferences().setText(QString::fromLatin1(kAttachFolderKey), QFileInfo(path).absolutePath());
    co_await attachPath(path);
}

// The path is taken by value: callers start this detached, and a reference could dangle after the
// first wait.
QCoro::Task<void> ChatComposer::attachPath(QString path) {
    QPointer<ChatComposer> guard(this);
    try {
        // Starts with size 0 and no bytes, just the name and path to read from. If reading throws,
        // the current attachment stays and the error is shown.
        const PickedFile file =
            co_await Api::ensureFileBytes(PickedFile{QFileInfo(path).fileName(), 0, {}, path});
        if (guard)
            setAttachedFile(file);
    } catch (const std::exception& error) {
        if (guard)
            snack(displayText(error));
    }
}

QCoro::Task<void> ChatComposer::send() {
    const QString body = text().trimmed();
    std::optional<PickedFile> file = attached;
    // A file without text may be sent, and so may text without a file. During the send lock the
    // call does nothing.
    if ((body.isEmpty() && !file) || sending)
        co_return;
    QPointer<ChatComposer> guard(this);
    // The reply belongs to its conversation from here on; nothing below the first wait may need
    // this composer.
    const qint64 id = conversationId;
    // A copy, since giveBack() may need the store after this composer is gone.
    const DraftStore store = drafts;
    // The bytes are fetched before anything is cleared, so an unreadable file leaves the text and
    // attachment in place.
    if (file) {
        try {
            file = co_await Api::ensureFileBytes(*file);
        } catch (const std::exception& error) {
            if (guard)
                snack(displayText(error));
            co_return;
        }
        if (!guard)
            co_return;
    }

    const QString localId = QStringLiteral("local_") + microsecondsNow();
    // The record the conversation shows in the meantime. Its id is how this task later removes it
    // or marks it failed, and retry() rebuilds the reply from its body, attachment name and
    // `_local_bytes`.
    QJsonObject local{
        {QStringLiteral("id"), localId},
        {QStringLiteral("_local"), true},
        {QStringLiteral("_pending"), true},
        {QStringLiteral("sender_type"), QStringLiteral("agent")},
        {QStringLiteral("body"), body},
        {QStringLiteral("user_avatar"), host.agentAvatar()},
        {QStringLiteral("created_at"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
    };
    if (file) {
        const bool isImage = chat_images::isImagePickedFile(*file);
        local.insert(
            QStringLiteral("attachment"),
            QJsonObject{
                {QStringLiteral("kind"), isImage ? QStringLiteral("image") : QStringLiteral("file")},
                {QStringLiteral("name"), file->name},
                {QStringLiteral("url"), QString()},
                {QStringLiteral("mime"), isImage ? QJsonValue(QStringLiteral("image/png")) : QJsonValue()},
                {QStringLiteral("_local_bytes"), chat_images::localBytesValue(file->bytes)},
            });
    }

    Outbox& outbox = Outbox::instance();
    // Sending a failed reply again puts the new one in its place instead of beside it.
    outbox.removeFailedLike(id, local);
    // The conversation counts as uploading until this task ends, whichever way it ends.
    const Outbox::UploadHandle upload = outbox.startUpload(id);
    outbox.add(id, local);

    composerRow->field()->clear();
    // Clearing the field counts as a change and starts the draft timer, so the timer is stopped
    // afterwards and the draft removed last.
    draftTimer.stop();
    drafts.remove(id);
    sending = true;
    attached.reset();
    emojiOpen = false;
    shortcutsOpen = false;
    apply();

    host.scrollToBottom();
    composerRow->field()->setFocus();
    // With `this` as context the timer is dropped if the composer goes first. An upload may
    // outlast the lock, so another reply can be sent while this one is still on its way.
    QTimer::singleShot(Timing::scaled(kSendLock), this, [this] {
        sending = false;
        apply();
    });

    std::exception_ptr failure;
    try {
        // Works on the coroutine's own copies, which stay valid when the agent switches
        // conversations during the upload.
        co_await Api::replyMultipart(id, body, file);
    } catch (...) {
        failure = std::current_exception();
    }

    // The local record goes before the reload. The host is a plain reference, so it is used only
    // while the composer still exists.
    if (!failure) {
        outbox.remove(id, localId);
        if (guard)
            host.reloadSilently();
        co_return;
    }
    // The record stays in the outbox as failed, which is the state retry() looks for.
    outbox.markFailed(id, localId);
    giveBack(id, store, body, file, displayText(failure));
}

void ChatComposer::retry(const QString& localId) {
    // send() would refuse during the lock, by which time the field would already have been
    // overwritten.
    if (sending)
        return;
    const QJsonArray locals = Outbox::instance().locals(conversationId);
    for (const QJsonValue value : locals) {
        const QJsonObject record = value.toObject();
        // Matches a record that is marked failed; one still uploading under the same id is not
        // sent twice.
        if (record.value(QLatin1String("id")).toString() != localId ||
            record.value(QLatin1String("_failed")) != QJsonValue(true))
            continue;
        const QString body = record.value(QLatin1String("body")).toString();
        std::optional<PickedFile> file;
        const QJsonObject attachment = record.value(QLatin1String("attachment")).toObject();
        if (!attachment.isEmpty()) {
            const std::optional<QByteArray> bytes =
                chat_images::localBytesOf(attachment.value(QLatin1String("_local_bytes")));
            if (!bytes)
                return; // its bytes are gone: nothing sound to send
            // Has no path: the retry sends the bytes kept in the record, even if the file on disk
            // has changed or gone.
            file = PickedFile{attachment.value(QLatin1String("name")).toString(), bytes->size(), *bytes,
                              std::nullopt};
        }
        // The failure put the text back into the field; anything else there is a new message
        // in the making, which waits in the field while the failed one goes again.
        const QString typed = text();
        const std::optional<PickedFile> typedFile = attached;
        // The body was trimmed when first sent, so the field is trimmed for the comparison: "Hello
        // " still counts as the failed "Hello".
        const bool fieldHoldsIt = typed.trimmed() == body;
        composerRow->field()->setText(body);
        attached = file;
        // The task starts running at once and reads the text and attachment before its first wait,
        // so the message in the making can go back in below.
        startDetached(send());
        if (!fieldHoldsIt) {
            composerRow->field()->setText(typed);
            attached = typedFile;
            apply();
        }
        return;
    }
}

// Static, because the composer that sent the reply may no longer exist. The one registered now may
// be a different composer for the same conversation.
void ChatComposer::giveBack(qint64 conversationId, const DraftStore& drafts, const QString& body,
                            const std::optional<PickedFile>& file, const QString& error) {
    if (const QPointer<ChatComposer> live = liveComposers().value(conversationId)) {
        live->takeBack(body, file, error);
        return;
    }
    // Nobody is looking at the conversation: the failed bubble waits in the outbox, and what
    // was typed there since stays behind the text that failed.
    const QString typedSince = drafts.load(conversationId);
    // A failed "Hi" with "there" typed since becomes "Hi there"; with an empty draft the text is
    // stored without a trailing space.
    drafts.save(conversationId, typedSince.isEmpty() ? body : body + QLatin1Char(' ') + typedSince);
    // The next composer of the conversation picks the file up in its constructor.
    if (file)
        returnedFiles().insert(conversationId, *file);
}

void ChatComposer::takeBack(const QString& body, const std::optional<PickedFile>& file,
                            const QString& error) {
    // What was typed meanwhile gives way to the text that failed: it is what the agent meant to
    // send, and the draft keeps it from here on.
    composerRow->field()->setText(body);
    composerRow->field()->setCursorPosition(static_cast<int>(body.size()));
    attached = file;
    // An upload can fail before the send lock runs out; lifting it here lets the agent send again
    // at once.
    sending = false;
    apply();
    snack(error);
}

void ChatComposer::setEmojiOpen(bool open) {
    // Without this, a repeated open would switch the panel back to the recent emoji.
    if (open == emojiOpen)
        return;
    emojiOpen = open;
    if (open) {
        shortcutsOpen = false;
        emoji->showRecents();
    }
    apply();
}

void ChatComposer::setAttachedFile(std::optional<PickedFile> file) {
    attached = std::move(file);
    apply();
}

void ChatComposer::focusField() {
    ComposerField* field = composerRow->field();
    // Nothing stays selected, or the next key would replace the draft.
    field->setFocus(Qt::OtherFocusReason);
    field->deselect();
    field->setCursorPosition(static_cast<int>(field->text().size()));
}

bool ChatComposer::appendTypedText(const QString& typed) {
    if (!composerRow)
        return false;
    // Must come before the insertion: it clears the selection and moves the caret to the end, so
    // the typed text adds to the draft.
    focusField();
    if (!typed.isEmpty())
        composerRow->field()->insert(typed);
    return true;
}

// Brings the widgets in line with the state fields, so code that changes one of them calls this
// afterwards. Repeating it is cheap: the chip ignores a file it already shows, and the popup keeps
// its place.
void ChatComposer::apply() {
    // Opening the emoji panel or attaching a file makes the composer taller and the messages
    // shorter: an agent who was reading the newest message keeps it in view.
    const bool grows = (emojiOpen && emoji->isHidden()) || (attached.has_value() && chipRow->isHidden());
    // Asked before anything is shown, because the taller composer may itself push the newest
    // message out of view.
    if (grows && host.showsNewest())
        host.scrollToBottom();
    composerRow->setSending(sending);
    composerRow->setEmojiOpen(emojiOpen);
    emoji->setVisible(emojiOpen);
    if (attached)
        attachmentChip->setFile(*attached);
    chipRow->setVisible(attached.has_value());
    syncPopup();
}

void ChatComposer::syncPopup() {
    // The popup belongs to the overlay and wouldn't disappear with the composer by itself.
    // Forgetting the anchor makes the next opening place it afresh.
    if (!shortcutsOpen || !isVisible()) {
        popup->hide();
        popupAnchor.reset();
        return;
    }
    // The list changes only with the query or the shortcuts; the same list keeps its highlight.
    const bool contentsChanged = popup->setShortcuts(filteredShortcuts());
    // A changed list can need another height, so the popup is placed again even if the anchor
    // hasn't moved.
    placePopup(contentsChanged);
}

void ChatComposer::placePopup(bool force) {
    if (!shortcutsOpen || !isVisible())
        return;
    // mapTo() needs the overlay to be an ancestor of the composer.
    const QPoint anchor(overlay->width(), mapTo(overlay, QPoint(0, 0)).y());
    // Placing the popup can make the overlay lay out again, which comes back here through
    // eventFilter(). The anchor is stored before the geometry is set, so that second call ends at
    // this line.
    if (!force && popupAnchor == anchor && popup->isVisible())
        return;
    popupAnchor = anchor;
    const int width = qMax(0, anchor.x() - 2 * ShortcutPopup::kInset);
    // The width is set first, since the height hint may depend on how the rows fit into it.
    popup->resize(width, popup->height());
    const int height = popup->sizeHint().height();
    // The popup's bottom stays 8 above the composer: with the composer at y = 600 and a height of
    // 200, the top is 392. A popup too tall for the space starts at 0.
    popup->setGeometry(ShortcutPopup::kInset, qMax(0, anchor.y() - kPopupGap - height), width, height);
    popup->show();
    popup->raise();
}

bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == overlay) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            // Not consumed: the event goes on to the overlay, which still has its own layout to
            // do.
            placePopup();
            break;
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (isVisible() && droppedFile(drag->mimeData())) {
                // Qt delivers the later drop only if the drag was accepted on entering.
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The data is checked again here, and a hidden composer leaves the drop to the
            // overlay.
            if (const auto path = droppedFile(drop->mimeData()); path && isVisible()) {
                drop->acceptProposedAction();
                startDetached(attachPath(*path));
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatComposer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // shortcutsOpen survives hiding, so a popup that was open comes back with the composer.
    syncPopup();
}

void ChatComposer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    popup->hide();
    popupAnchor.reset();
}

} // namespace tamsorel
