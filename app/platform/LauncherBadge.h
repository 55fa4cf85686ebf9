#pragma once

#include <QtGlobal>
#include <memory>

namespace tamsorel {

// The number on the program's icon in the dock or task bar: the dock tile's badge on macOS,
// the launcher entry that docks and task bars read over D-Bus on Linux.
class LauncherBadge {
public:
    virtual ~LauncherBadge() = default;
    // Shows `count`; 0 or less takes the number away.
    virtual void setCount(qint64 count) = 0;
};

// Keeps the last count and shows it nowhere: the stand-in until the host installs the real one.
class MemoryLauncherBadge final : public LauncherBadge {
public:
    void setCount(qint64 value) override {
        count = value;
        ++updates;
    }
    qint64 count = 0;
    int updates = 0;
};

// The badge of the platform the program runs on.
std::unique_ptr<LauncherBadge> makePlatformLauncherBadge();

} // namespace tamsorel
