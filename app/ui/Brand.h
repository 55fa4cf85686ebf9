#pragma once

#include <QPixmap>

// The program's own pictures, compiled in as resources.
namespace tamsorel::brand {

// The brand mark of the sign-in screen.
QPixmap logoMark();
// The program's icon: the rail's top picture and the window icon.
QPixmap appIcon();

} // namespace tamsorel::brand
