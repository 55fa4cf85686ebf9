#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QMenu;
class QWidget;

namespace tamsorel {

// The number of conversations waiting to be read, shown outside the list: on the dock or task
// bar icon (the platform's launcher badge), in the window title ("(3) Tamsorel") and, where the
// desktop has a tray, on a tray icon whose menu shows the window, signs out or quits.
class UnreadBadge : public QObject {
    Q_OBJECT
public:
    static inline const QString kAppTitle = QStringLiteral("Tamsorel");

    struct Actions {
        std::function<void()> onShow;
        std::function<void()> onLogout;
        std::function<void()> onQuit;
    };

    // `anchor` is a widget in the window whose title carries the count.
    UnreadBadge(QWidget* anchor, Actions actions, QObject* parent = nullptr);
    // Takes the number off the launcher icon; the title is the next screen's.
    ~UnreadBadge() override;

    void setCount(qint64 count);
    qint64 count() const { return current; }

    // "(3) Tamsorel", or "Tamsorel" at 0.
    static QString titleFor(qint64 count);

    QSystemTrayIcon* trayIcon() const { return tray.get(); }

private:
    void makeTray();

    QPointer<QWidget> anchor;
    Actions actions;
    qint64 current = 0;
    std::unique_ptr<QMenu> trayMenu;
    std::unique_ptr<QSystemTrayIcon> tray;
};

} // namespace tamsorel
