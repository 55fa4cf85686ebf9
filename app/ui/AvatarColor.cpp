#include "ui/AvatarColor.h"

#include "ui/Theme.h"

#include <array>

namespace tamsorel {

quint32 stableHash(QStringView text) {
    quint32 hash = 2166136261u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash;
}

QColor avatarColor(QStringView name) {
    static const std::array<QColor, 6> palette{
        theme::tiles::emerald, theme::tiles::indigo, theme::tiles::red,
        theme::tiles::amber,   theme::tiles::sky,    theme::tiles::orange,
    };
    return palette[stableHash(name) % palette.size()];
}

} // namespace tamsorel
