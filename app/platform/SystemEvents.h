#pragma once

#include <QObject>
#include <memory>

namespace tamsorel {

// What the machine tells the program that makes what is on screen old at once: the network
// came back, or the machine woke from sleep. The desktop implementation listens to the
// platform; tests report through the same calls.
class SystemEvents : public QObject {
    Q_OBJECT
public:
    enum class Resync { NetworkBack, Woke };
    Q_ENUM(Resync)

    // The platform says there is no network; a request that fails meanwhile is no news.
    bool isOffline() const { return offline; }
    // Going from offline to online reports `NetworkBack`.
    void setOffline(bool value) {
        const bool back = offline && !value;
        offline = value;
        if (back)
            emit resync(Resync::NetworkBack);
    }
    void reportWake() { emit resync(Resync::Woke); }
    // Starts listening to the platform. Loading what listens (network information plugins, the
    // system bus) takes a noticeable part of the start, so the program does it once its first
    // screen is on show; until then nothing is reported and the network counts as there.
    virtual void listen() {}

signals:
    void resync(tamsorel::SystemEvents::Resync why);

private:
    bool offline = false;
};

// Listens to the platform: the network's reachability, and the end of a sleep (logind on
// Linux, the workspace's wake notice on macOS).
std::unique_ptr<SystemEvents> makePlatformSystemEvents();

} // namespace tamsorel
