// The sound keeper on macOS: NSSound, which plays on the main thread and tells its delegate
// when a sound has ended. Nothing else holds a sound once the channel call has returned, so
// the keeper keeps every playing sound alive until that report.
#include "SoundKeeper.h"

#import <AppKit/AppKit.h>

#ifdef GNUSTEP
// GNUstep's AppKit, which compile-checks this file on Linux, still declares the delegate as
// an informal protocol.
@protocol NSSoundDelegate <NSObject>
@end
#endif

#include <QFile>
#include <functional>
#include <unordered_map>

@interface TamsorelSoundKeeper : NSObject <NSSoundDelegate> {
@public
    // Every sound that was started and has not finished, strongly held.
    NSMutableArray<NSSound*>* active;
    // The pending answer of each playing sound, by the sound's identity.
    std::unordered_map<const void*, std::function<void(bool)>> completions;
}
+ (TamsorelSoundKeeper*)shared;
- (void)playFile:(NSString*)path completion:(std::function<void(bool)>)completion;
@end

@implementation TamsorelSoundKeeper

+ (TamsorelSoundKeeper*)shared {
    // A function-level static is initialised exactly once, safely across threads; the keeper
    // is never released.
    static TamsorelSoundKeeper* const keeper = [[TamsorelSoundKeeper alloc] init];
    return keeper;
}

- (instancetype)init {
    self = [super init];
    if (self)
        active = [[NSMutableArray alloc] init];
    return self;
}

- (void)forget:(NSSound*)sound {
    // Identity, not equality: two sounds of the same file are two entries.
    [active removeObjectIdenticalTo:sound];
}

- (void)playFile:(NSString*)path completion:(std::function<void(bool)>)completion {
    NSSound* sound = [[NSSound alloc] initWithContentsOfFile:path byReference:YES];
    if (sound == nil) {
        completion(false);
        return;
    }
    [sound setVolume:1.0f];
    [sound setDelegate:self];
    [active addObject:sound];
    completions[(__bridge const void*)sound] = std::move(completion);
    if ([sound play])
        return;
    [self forget:sound];
    auto entry = completions.find((__bridge const void*)sound);
    std::function<void(bool)> reply = std::move(entry->second);
    completions.erase(entry);
    reply(false);
}

- (void)sound:(NSSound*)sound didFinishPlaying:(BOOL)finished {
    std::function<void(bool)> reply;
    auto entry = completions.find((__bridge const void*)sound);
    if (entry != completions.end()) {
        reply = std::move(entry->second);
        completions.erase(entry);
    }
    [self forget:sound];
    if (reply)
        reply(finished == YES);
}

@end

namespace tamsorel {
namespace {

class NSSoundKeeper final : public SoundKeeper {
public:
    void play(const QString& path, std::function<void(bool)> done) override {
        NSString* file = [NSString stringWithUTF8String:QFile::encodeName(path).constData()];
        if (file == nil) {
            done(false);
            return;
        }
        [[TamsorelSoundKeeper shared] playFile:file completion:std::move(done)];
    }

    int playingCount() const override { return int([[TamsorelSoundKeeper shared]->active count]); }

    void stopAll() override {
        // A stopped sound reports its end (not finished) to the delegate, which answers false.
        // Apple does not promise that report for a stopped sound, so one that has not come by
        // the time `stop` returns is answered here, and a report after it finds nothing to answer.
        TamsorelSoundKeeper* keeper = [TamsorelSoundKeeper shared];
        NSArray<NSSound*>* playing = [keeper->active copy];
        for (NSSound* sound in playing) {
            [sound stop];
            [keeper sound:sound didFinishPlaying:NO];
        }
    }
};

} // namespace

std::unique_ptr<SoundKeeper> makeSystemSoundKeeper() {
    return std::make_unique<NSSoundKeeper>();
}

} // namespace tamsorel
