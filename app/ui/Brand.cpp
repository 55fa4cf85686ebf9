#include "ui/Brand.h"

namespace tamsorel::brand {

QPixmap logoMark() {
    return QPixmap(QStringLiteral(":/brand/logo_mark_256.png"));
}

QPixmap appIcon() {
    return QPixmap(QStringLiteral(":/brand/app_icon_256.png"));
}

} // namespace tamsorel::brand
