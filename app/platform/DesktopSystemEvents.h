#pragma once

#include "platform/SystemEvents.h"

namespace tamsorel {

// Reachability from Qt's network information backend, where the platform has one; the wake
// from sleep through `watchWake`, which each platform implements.
class DesktopSystemEvents final : public SystemEvents {
    Q_OBJECT
public:
    void listen() override;

private slots:
    // logind's `PrepareForSleep`: true before the sleep, false after the wake.
    void onPrepareForSleep(bool sleeping);

private:
    void watchWake();

    bool listening = false;
};

} // namespace tamsorel
