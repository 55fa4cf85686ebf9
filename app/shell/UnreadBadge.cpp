#include "shell/UnreadBadge.h"

#include "inbox/InboxFormat.h"
#include "platform/Platform.h"
#include "ui/Brand.h"
#include "ui/Theme.h"

#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tamsorel {
namespace {

constexpr int kTrayIconSize = 64;

QIcon trayIconFor(qint64 count) {
    QPixmap picture =
        brand::appIcon().scaled(kTrayIconSize, kTrayIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (count <= 0)
        return QIcon(picture);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(kTrayIconSize * 0.42, 0, kTrayIconSize * 0.58, kTrayIconSize * 0.58);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::danger);
    painter.drawEllipse(dot);
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(dot.height() * 0.55));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(theme::onFill);
    painter.drawText(dot, Qt::AlignCenter, inbox::badgeText(count));
    return QIcon(picture);
}

} // namespace

UnreadBadge::UnreadBadge(QWidget* anchorWidget, Actions given, QObject* parent)
    : QObject(parent)
    , anchor(anchorWidget)
    , actions(std::move(given)) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        makeTray();
}

UnreadBadge::~UnreadBadge() {
    Platform::launcherBadge().setCount(0);
}

QString UnreadBadge::titleFor(qint64 count) {
    if (count <= 0)
        return kAppTitle;
    return u'(' + QString::number(count) + QStringLiteral(") ") + kAppTitle;
}

void UnreadBadge::setCount(qint64 count) {
    count = std::max<qint64>(count, 0);
    if (count == current)
        return;
    current = count;
    Platform::launcherBadge().setCount(count);
    if (anchor)
        anchor->window()->setWindowTitle(titleFor(count));
    if (tray) {
        tray->setIcon(trayIconFor(count));
        tray->setToolTip(titleFor(count));
    }
}

void UnreadBadge::makeTray() {
    trayMenu = std::make_unique<QMenu>();
    const auto add = [this](const QString& label, const std::function<void()>& action) {
        QAction* item = trayMenu->addAction(label);
        connect(item, &QAction::triggered, this, [action] {
            if (action)
                action();
        });
    };
    add(QStringLiteral("Show"), actions.onShow);
    add(QStringLiteral("Log out"), actions.onLogout);
    trayMenu->addSeparator();
    add(QStringLiteral("Quit"), actions.onQuit);
    tray = std::make_unique<QSystemTrayIcon>(trayIconFor(0));
    tray->setToolTip(kAppTitle);
    tray->setContextMenu(trayMenu.get());
    theme::follow(tray.get(), [this] { tray->setIcon(trayIconFor(current)); });
    connect(tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && actions.onShow)
            actions.onShow();
    });
    tray->show();
}

} // namespace tamsorel
