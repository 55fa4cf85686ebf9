// The system's user notifications on macOS, behind the program's notification service.
#include "alerts/NotificationService.h"

#import <Foundation/Foundation.h>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#import <UserNotifications/UserNotifications.h>
#include <memory>

namespace tamsorel {
class MacNotificationService;
}

// Presents alerts while the program is in front and reports clicks back to the UI loop.
@interface TamsorelNotificationDelegate : NSObject <UNUserNotificationCenterDelegate>
@property(nonatomic, assign) tamsorel::MacNotificationService* owner;
@end

namespace tamsorel {
namespace {

// Names this run's notifications. Keys begin at 1 in every run, and an alert an earlier run left
// in the notification list must not lead to a conversation of this one.
NSString* runPrefix() {
    static NSString* prefix = [NSString stringWithFormat:@"tamsorel-%@-", [[NSUUID UUID] UUIDString]];
    return prefix;
}

NSString* identifierOf(int key) {
    return [runPrefix() stringByAppendingFormat:@"%d", key];
}

// The system refuses notifications (and throws) for a program that is not an app bundle.
bool canNotify() {
    return [[NSBundle mainBundle] bundleIdentifier] != nil;
}

// A promise that the system's completion handlers (on any queue) fulfil once.
template <typename T> std::shared_ptr<QPromise<T>> startedPromise() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

} // namespace

class MacNotificationService final : public NotificationService {
public:
    MacNotificationService() {
        delegate = [[TamsorelNotificationDelegate alloc] init];
        delegate.owner = this;
    }
    ~MacNotificationService() override {
        delegate.owner = nullptr;
        if (canNotify() && [UNUserNotificationCenter currentNotificationCenter].delegate == delegate)
            [UNUserNotificationCenter currentNotificationCenter].delegate = nil;
    }

    QCoro::Task<bool> initialise(bool askPermission) override {
        if (!canNotify())
            co_return false;
        UNUserNotificationCenter* center = [UNUserNotificationCenter currentNotificationCenter];
        center.delegate = delegate;
        if (!askPermission)
            co_return true;
        co_return co_await authorise();
    }

    QCoro::Task<void> requestPermission() override {
        if (canNotify())
            co_await authorise();
    }

    QCoro::Task<bool> show(int key, QString title, QString body, bool sound) override {
        if (!canNotify())
            co_return false;
        UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
        content.title = title.toNSString();
        content.body = body.toNSString();
        content.sound = sound ? [UNNotificationSound defaultSound] : nil;
        UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:identifierOf(key)
                                                                              content:content
                                                                              trigger:nil];
        auto promise = startedPromise<bool>();
        QFuture<bool> done = promise->future();
        [[UNUserNotificationCenter currentNotificationCenter] addNotificationRequest:request
                                                               withCompletionHandler:^(NSError* error) {
                                                                 promise->addResult(error == nil);
                                                                 promise->finish();
                                                               }];
        co_return co_await done;
    }

    void cancel(int key) override {
        if (!canNotify())
            return;
        NSArray<NSString*>* ids = @[ identifierOf(key) ];
        UNUserNotificationCenter* center = [UNUserNotificationCenter currentNotificationCenter];
        [center removeDeliveredNotificationsWithIdentifiers:ids];
        [center removePendingNotificationRequestsWithIdentifiers:ids];
    }

    void clicked(int key) {
        if (onClicked)
            onClicked(key);
    }

private:
    QCoro::Task<bool> authorise() {
        auto promise = startedPromise<bool>();
        QFuture<bool> done = promise->future();
        const UNAuthorizationOptions options =
            UNAuthorizationOptionAlert | UNAuthorizationOptionSound | UNAuthorizationOptionBadge;
        [[UNUserNotificationCenter currentNotificationCenter]
            requestAuthorizationWithOptions:options
                          completionHandler:^(BOOL granted, NSError* error) {
                            promise->addResult(granted && error == nil);
                            promise->finish();
                          }];
        co_return co_await done;
    }

    TamsorelNotificationDelegate* delegate = nil;
};

std::unique_ptr<NotificationService> makePlatformNotificationService() {
    return std::make_unique<MacNotificationService>();
}

} // namespace tamsorel

@implementation TamsorelNotificationDelegate

- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler {
    completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList |
                      UNNotificationPresentationOptionSound | UNNotificationPresentationOptionBadge);
}

- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler {
    NSString* identifier = response.notification.request.identifier;
    const bool opened = [response.actionIdentifier isEqualToString:UNNotificationDefaultActionIdentifier];
    NSString* prefix = tamsorel::runPrefix();
    if (opened && [identifier hasPrefix:prefix]) {
        const int key = [[identifier substringFromIndex:prefix.length] intValue];
        // The system may call from any queue; the program's state lives on the UI loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            // The lambda holds the delegate strongly, so a service destroyed meanwhile leaves it
            // alive with no owner instead of freed.
            [self, key] {
                if (self.owner)
                    self.owner->clicked(key);
            },
            Qt::QueuedConnection);
    }
    completionHandler();
}

@end
