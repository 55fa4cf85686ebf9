#pragma once

#include "ui/NavItem.h"

#include <QWidget>
#include <functional>

namespace tamsorel {

class AgentAvatar;

// One square item of the rail: an icon on a rounded square that lights up when selected, a
// tooltip with its label, and an optional badge.
class RailButton : public NavItem {
    Q_OBJECT
public:
    RailButton(const QString& label, QString iconName, QString selectedIconName, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The dark column at the left of the wide layout: the program's icon, Inbox (with the open
// count), More, and at the bottom the agent's avatar, Refresh and Log out.
class IconRail : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void(int)> onSelect;
        std::function<void()> onLogout;
        std::function<void()> onRefresh;
    };

    static constexpr int kWidth = 68;

    explicit IconRail(Inputs inputs, QWidget* parent = nullptr);

    // `openCount` is `stats` `open` as a whole number.
    void setState(int tab, qint64 openCount);
    // The signed-in agent's picture (or initial) near the foot of the rail.
    void setAgent(const QString& avatarUrl, const QString& name);

    AgentAvatar* agentAvatar() const { return agent; }
    const QString& agentAvatarUrl() const { return agentUrl; }

    RailButton* inboxItem() const { return inbox; }
    RailButton* moreItem() const { return more; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Inputs inputs;
    RailButton* inbox = nullptr;
    RailButton* more = nullptr;
    AgentAvatar* agent = nullptr;
    QString agentUrl;
    QString agentName;
};

} // namespace tamsorel
