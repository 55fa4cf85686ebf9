#pragma once

#include "api/PickedFile.h"
#include "chat/composer/DraftStore.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace tamsorel {

class AttachmentChip;
class ClipboardSource;
class ComposerRow;
class EmojiPanel;
class ShortcutPopup;

// What the composer needs from the conversation view it writes into. The replies it sends go
// into the conversation's `Outbox`, which the view shows.
class ComposerHost {
public:
    virtual ~ComposerHost() = default;
    virtual qint64 conversationId() const = 0;
    // The avatar URL for the agent's own messages.
    virtual QString agentAvatar() const = 0;
    virtual void scrollToBottom() = 0;
    // Whether the newest message is in view: the composer keeps it there when it grows.
    virtual bool showsNewest() const = 0;
    // Starts a silent reload without waiting for it.
    virtual void reloadSilently() = 0;
};

// The composer of one conversation: the attachment chip, the composer row and the emoji panel,
// with the "/" shortcut popup floating over the conversation above them. It owns the composer
// state (text, attachment, the send lock, which panel is open, the shortcuts) and sends
// optimistically: the agent's message shows at once and comes back into the field if the upload
// fails. Unsent text is kept per conversation across switches and restarts; a reply that fails
// after its composer is gone goes back into its conversation's draft.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    // The send button stays locked this long after a send, not for the whole upload.
    static constexpr std::chrono::milliseconds kSendLock{120};
    // Typing is written to the draft after this pause.
    static constexpr std::chrono::milliseconds kDraftDelay{400};
    // The preference with the folder of the last file attached.
    static constexpr auto kAttachFolderKey = "attach_last_folder";

    // `overlay` is the widget the shortcut popup floats in (the conversation view); dropping a
    // file onto it attaches the file.
    ChatComposer(ComposerHost& host, QWidget* overlay, QWidget* parent = nullptr,
                 DraftStore drafts = DraftStore());
    ~ChatComposer() override;

    QCoro::Task<void> loadShortcuts();
    QJsonArray filteredShortcuts() const;
    void onComposeChanged();
    void applyShortcut(const QJsonObject& shortcut);
    // Sees every key press of the field before the field does; true when it handled it.
    bool onComposeKey(QKeyEvent* event);
    QCoro::Task<void> handlePaste();
    // The attach dialog; it starts in the folder of the last file attached, else in the
    // agent's pictures or home folder.
    QCoro::Task<void> pickFile();
    static QString attachStartFolder();
    // Attaches a file from disk (a pick or a drop); its bytes are read off the UI thread.
    QCoro::Task<void> attachPath(QString path);
    QCoro::Task<void> send();
    // Sends the failed reply with this local id again, with its text and file; it takes the
    // failed bubble's place. A message being written in the field meanwhile stays there.
    void retry(const QString& localId);

    void setEmojiOpen(bool open);
    void setAttachedFile(std::optional<PickedFile> file);

    // Puts the keyboard focus in the reply field with the caret at the end and nothing
    // selected, so that the next key adds to the text instead of replacing it.
    void focusField();
    // Keys typed elsewhere (the inbox) that belong in the reply: they go after the text already
    // there, as if typed at its end, and the field takes the focus.
    // False when there is no field to type in.
    bool appendTypedText(const QString& typed);

    QString text() const;
    const std::optional<PickedFile>& attachedFile() const { return attached; }
    bool isSending() const { return sending; }
    bool isEmojiOpen() const { return emojiOpen; }
    bool isShortcutsOpen() const { return shortcutsOpen; }
    const QString& shortcutQuery() const { return query; }
    const QJsonArray& shortcutList() const { return shortcuts; }

    ComposerRow* row() const { return composerRow; }
    AttachmentChip* chip() const { return attachmentChip; }
    EmojiPanel* emojiPanel() const { return emoji; }
    ShortcutPopup* shortcutPopup() const { return popup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The composer on screen for a conversation, if any.
    static QHash<qint64, QPointer<ChatComposer>>& liveComposers();
    // Files of failed replies whose composer was gone, for the next composer of the conversation.
    static QHash<qint64, PickedFile>& returnedFiles();
    // A failed reply's text and file go back into the conversation's composer when one is on
    // screen, else into its draft.
    static void giveBack(qint64 conversationId, const DraftStore& drafts, const QString& body,
                         const std::optional<PickedFile>& file, const QString& error);
    void takeBack(const QString& body, const std::optional<PickedFile>& file, const QString& error);

    void apply();
    // Shows, fills and places the popup, or hides it, from the state.
    void syncPopup();
    // Puts the popup over the composer when its anchor moved or `force`; its geometry is left
    // alone otherwise, since setting it makes the conversation view lay out again.
    void placePopup(bool force = false);
    void saveDraft();
    void snack(const QString& text);

    ComposerHost& host;
    // Kept apart from the host: the draft is written when the composer goes, and by then the
    // conversation view may be half torn down.
    const qint64 conversationId;
    QWidget* overlay;
    DraftStore drafts;
    QTimer draftTimer;

    // State.
    std::optional<PickedFile> attached;
    bool sending = false;
    bool emojiOpen = false;
    bool shortcutsOpen = false;
    QString query;
    QJsonArray shortcuts;
    // Escape closed the popup for this text; it opens again once the text changes.
    std::optional<QString> dismissedFor;

    // What is on screen.
    QWidget* chipRow = nullptr;
    AttachmentChip* attachmentChip = nullptr;
    ComposerRow* composerRow = nullptr;
    EmojiPanel* emoji = nullptr;
    ShortcutPopup* popup = nullptr;
    // Where the popup was last placed: the composer's top in the overlay and the overlay's width.
    std::optional<QPoint> popupAnchor;
};

} // namespace tamsorel
