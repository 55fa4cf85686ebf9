#pragma once

#include <QString>

namespace tamsorel::soundchannel {

// The host's native sound service. "playFile" takes the absolute path of a sound file as text
// and answers true once the sound has played to its end, false when it could not be played or
// stopped early, and not-implemented for any other call.
inline const QString kName = QStringLiteral("com.tamsorel/sounds");
inline const QString kPlayFile = QStringLiteral("playFile");

} // namespace tamsorel::soundchannel
