#pragma once

#include <QObject>
#include <memory>

namespace tamsorel {

// Whether the desktop asks programs for dark colours, and word each time that changes. The
// desktop implementation listens to the platform (the desktop portal on Linux, the system's
// appearance on macOS); tests report through the same call.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    bool prefersDark() const { return dark; }
    void setPrefersDark(bool value) {
        if (value == dark)
            return;
        dark = value;
        emit changed(value);
    }

signals:
    void changed(bool prefersDark);

private:
    bool dark = false;
};

std::unique_ptr<SystemAppearance> makePlatformSystemAppearance();

} // namespace tamsorel
