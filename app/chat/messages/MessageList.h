#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonValue>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

namespace tamsorel {

class MessageModel;
class MessageDelegate;
struct MessageRow;
struct TextSelection;

// What the message list reads from the conversation at each redraw besides the messages.
struct MessageListContext {
    QString visitorName;
    QString flagUrl;
    QColor visitorColor;
    // The agent's own picture, used for agent messages without a `user_avatar`.
    QString agentAvatar;
    // The agent's own name, whose initial stands in for a missing picture.
    QString agentName;

    bool operator==(const MessageListContext&) const = default;
};

// The conversation's messages, oldest at the top: a list view over a message model with a
// painting delegate. A list that brings nothing new changes nothing on screen. Rows are laid
// out when they first come into view; until then their height is a guess, and the rows in view
// stay where they are when a guess is corrected. The text of a message can be selected with the
// mouse and copied; links open in the browser and pictures in a viewer over the window.
class MessageList : public QListView {
    Q_OBJECT
public:
    // Where the agent left the list: the message at the top of the view and how far the view's
    // top is below that message's top; or the end.
    struct Place {
        QJsonValue messageId;
        int row = 0;
        int offset = 0;
        bool atEnd = true;
    };

    explicit MessageList(QWidget* parent = nullptr);
    ~MessageList() override;

    void setMessages(const QJsonArray& messages, const MessageListContext& context);
    // Jumps to the newest message (once the list is shown, if it is not yet).
    void scrollToBottom();
    // Where the list is now; none before it was first shown.
    std::optional<Place> place() const;
    // Goes back to a place (once the list is shown, if it is not yet).
    void goTo(const Place& place);

    const MessageModel* messageModel() const { return messages; }
    // The selected text, "" for none.
    QString selectedText() const;
    // Puts the selected text on the clipboard; says whether there was any.
    bool copySelection();

    // Where the "Retry" line of a failed message is on screen (for tests), if the row is one.
    std::optional<QRect> retryRect(int row) const;

signals:
    // A picture was opened in the viewer (for tests: the viewer is a child of the window).
    void pictureOpened();
    // The agent clicked "Retry" under the failed message with this local id.
    void retryRequested(const QString& localId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Hit;
    Hit hitAt(QPoint point, bool clampText = false) const;
    int rowAtY(int y) const;
    // The height the view gave the row at its last layout (without the list's top padding).
    int laidOutHeight(int row) const;
    QRect rowRect(int row) const;
    void updateRow(const MessageRow* row);
    void selectText(const MessageRow* row, int anchor, int cursor);
    void clearTextSelection();
    void tap(const Hit& hit);
    void updateWidths();
    void schedulePass();
    // Lays out the rows in and near the view; when their heights differ from the guesses, lays
    // the list out again keeping the rows in view where they were (or the end at the bottom).
    void layOutVisible();
    void layOutRowsInView();
    void pictureSettled(const QString& url);
    void watchWindow();

    MessageModel* messages = nullptr;
    MessageDelegate* delegate = nullptr;
    MessageListContext context;
    std::unique_ptr<TextSelection> selection;
    std::shared_ptr<MessageRow> selectionOwner;
    bool selecting = false;
    QPoint pressPoint;
    std::optional<QString> pressLink;
    int pressRow = -1;
    bool passQueued = false;
    bool shownOnce = false;
    // A jump asked for before the list could lay itself out.
    std::optional<Place> pendingPlace;
    // A pass is laying out more of a long text.
    bool growing = false;
    QTimer spinnerTimer;
    QRegion spinnerRegion;
    QPointer<QWidget> watchedWindow;
};

} // namespace tamsorel
