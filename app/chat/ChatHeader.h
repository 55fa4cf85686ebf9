#pragma once

#include "chat/ChatAction.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace tamsorel {

class ElidedLabel;
class FlagAvatar;

// The conversation's top bar: a back button on a full page, the visitor's flag avatar, name and
// info line, the "Visitor details" button and the "Chat actions" menu.
class ChatHeader : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onBack;
        std::function<void()> onDetails;
        std::function<void(ChatAction choice)> onMenuChoice;
    };

    struct Shown {
        QString name;
        QString flagUrl;
        QColor color;
        QString infoLine;
        // The conversation's status; the menu offers "Close chat" only for "open".
        QString status;

        bool operator==(const Shown&) const = default;
    };

    ChatHeader(bool withBackButton, Callbacks callbacks, QWidget* parent = nullptr);

    // Changes only what differs from what is shown.
    void setShown(const Shown& shown);
    const Shown& shown() const { return current; }

    // The menu for the status shown now; its actions carry their value as data.
    QMenu* buildMenu();
    QToolButton* backButton() const { return back; }
    QToolButton* detailsButton() const { return details; }
    QToolButton* menuButton() const { return menu; }
    QString nameText() const;
    QString infoText() const;

private:
    Callbacks callbacks;
    Shown current;
    bool shownOnce = false;
    QToolButton* back = nullptr;
    FlagAvatar* avatar = nullptr;
    ElidedLabel* name = nullptr;
    ElidedLabel* info = nullptr;
    QToolButton* details = nullptr;
    QToolButton* menu = nullptr;
};

// One line of text cut with an ellipsis when it does not fit, in one of the palette's colours
// (read at each paint, so that it follows the appearance).
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString content;
    const QColor* color;
};

} // namespace tamsorel
