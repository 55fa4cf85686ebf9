#include "SoundKeeper.h"
#include "platform/MethodChannel.h"
#include "platform/SoundChannel.h"

namespace tamsorel {

SoundChannelHost::SoundChannelHost(SoundKeeper& keeper) {
    MethodChannel::setHandler(soundchannel::kName, [&keeper](const QString& method, const QVariant& argument,
                                                             const MethodResult& reply) {
        // Anything but a path as text is a call this channel does not know, not a failed sound.
        if (method != soundchannel::kPlayFile || argument.typeId() != QMetaType::QString) {
            reply(MethodReply::notImplemented());
            return;
        }
        keeper.play(argument.toString(), [reply](bool played) { reply(MethodReply::of(played)); });
    });
}

SoundChannelHost::~SoundChannelHost() {
    MethodChannel::setHandler(soundchannel::kName, {});
}

} // namespace tamsorel
