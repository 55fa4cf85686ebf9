#pragma once

#include "ui/NavItem.h"

#include <QWidget>
#include <functional>

namespace tamsorel {

// One entry of the bottom bar: icon over label, with the selection pill behind the icon.
class NavEntry : public NavItem {
    Q_OBJECT
public:
    NavEntry(const QString& label, QString iconName, QString selectedIconName, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The narrow layout's navigation: "Inbox" (with the open count, uncapped) and "More".
class BottomNavBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    explicit BottomNavBar(std::function<void(int)> onSelect, QWidget* parent = nullptr);

    void setState(int tab, const QString& inboxBadge);

    NavEntry* inboxEntry() const { return inbox; }
    NavEntry* moreEntry() const { return more; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(int)> onSelect;
    NavEntry* inbox = nullptr;
    NavEntry* more = nullptr;
};

} // namespace tamsorel
