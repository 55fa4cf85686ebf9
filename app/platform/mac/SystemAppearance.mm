// The system's appearance on macOS: the user's choice of Dark in the defaults, read again each
// time the system announces a change of its interface theme.
#include "platform/SystemAppearance.h"

#import <Foundation/Foundation.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace tamsorel {
namespace {

bool systemIsDark() {
    // Set to "Dark" while the system draws dark (also when it switches by itself at dusk).
    NSString* style = [[NSUserDefaults standardUserDefaults] stringForKey:@"AppleInterfaceStyle"];
    return style != nil && [style caseInsensitiveCompare:@"Dark"] == NSOrderedSame;
}

class MacAppearance final : public SystemAppearance {
public:
    MacAppearance() {
        setPrefersDark(systemIsDark());
        QPointer<MacAppearance> self(this);
        observer = [[NSDistributedNotificationCenter defaultCenter]
            addObserverForName:@"AppleInterfaceThemeChangedNotification"
                        object:nil
                         queue:[NSOperationQueue mainQueue]
                    usingBlock:^(NSNotification*) {
                      QMetaObject::invokeMethod(
                          qApp,
                          [self] {
                              if (self)
                                  self->setPrefersDark(systemIsDark());
                          },
                          Qt::QueuedConnection);
                    }];
    }

    ~MacAppearance() override { [[NSDistributedNotificationCenter defaultCenter] removeObserver:observer]; }

private:
    id observer = nil;
};

} // namespace

std::unique_ptr<SystemAppearance> makePlatformSystemAppearance() {
    return std::make_unique<MacAppearance>();
}

} // namespace tamsorel
