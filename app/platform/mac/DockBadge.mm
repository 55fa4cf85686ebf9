// The dock tile's badge on macOS, behind the program's launcher badge.
#include "platform/LauncherBadge.h"

#import <AppKit/AppKit.h>

namespace tamsorel {
namespace {

class DockBadge final : public LauncherBadge {
public:
    // The dock keeps a badge only while the program runs, but a quit takes it away at once.
    ~DockBadge() override { setCount(0); }

    void setCount(qint64 count) override {
        if (count == shown)
            return;
        shown = count;
        NSString* label =
            count > 0 ? [NSString stringWithFormat:@"%lld", static_cast<long long>(count)] : @"";
        [[NSApp dockTile] setBadgeLabel:label];
    }

private:
    qint64 shown = 0;
};

} // namespace

std::unique_ptr<LauncherBadge> makePlatformLauncherBadge() {
    return std::make_unique<DockBadge>();
}

} // namespace tamsorel
