#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

namespace tamsorel {

// A stable 32-bit FNV-1a hash over the UTF-16 code units of `text`. Unlike qHash it is not
// seeded per process, so a name keeps its colour from one run to the next.
quint32 stableHash(QStringView text);

// The avatar colour of a displayed name: one of six, picked by the stable hash. The inbox and
// the conversation view both colour a visitor with this function, so the two always agree.
QColor avatarColor(QStringView name);

} // namespace tamsorel
