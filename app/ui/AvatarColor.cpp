#include "ui/AvatarColor.h"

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
        QColor(0x10, 0xB9, 0x81), QColor(0x63, 0x66, 0xF1), QColor(0xEF, 0x44, 0x44),
        QColor(0xF5, 0x9E, 0x0B), QColor(0x0E, 0xA5, 0xE9), QColor(0xFF, 0x6A, 0x3D),
    };
    return palette[stableHash(name) % palette.size()];
}

} // namespace tamsorel
