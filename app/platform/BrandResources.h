#pragma once

#include <QString>

// Where the program's own pictures sit among its compiled-in resources. Kept below every module:
// the screens draw them, and the desktop notifications hand the icon to the system as a file.
namespace tamsorel::brand {

inline const QString kLogoMarkResource = QStringLiteral(":/brand/logo_mark_144.png");
inline const QString kAppIconResource = QStringLiteral(":/brand/app_icon_256.png");

} // namespace tamsorel::brand
