// The end of a sleep on macOS: the workspace's wake notice, behind the program's system events.
#include "platform/DesktopSystemEvents.h"

#import <AppKit/AppKit.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace tamsorel {

void DesktopSystemEvents::watchWake() {
    QPointer<DesktopSystemEvents> self(this);
    NSNotificationCenter* center = [[NSWorkspace sharedWorkspace] notificationCenter];
    // The observer lives as long as the program, as this object does.
    [center addObserverForName:NSWorkspaceDidWakeNotification
                        object:nil
                         queue:[NSOperationQueue mainQueue]
                    usingBlock:^(NSNotification*) {
                      QMetaObject::invokeMethod(
                          qApp,
                          [self] {
                              if (self)
                                  self->reportWake();
                          },
                          Qt::QueuedConnection);
                    }];
}

} // namespace tamsorel
