#pragma once

#include "ui/Theme.h"

#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

namespace tamsorel::test {

// With TAMSOREL_SCREENSHOTS_DIR set (scripts/screenshots sets it), saves `window` there as the
// PNG file `name` once pending layouts, pictures and paints had `settleMs` to settle. With
// TAMSOREL_SCREENSHOTS_DARK=1 as well, the screens switch to the dark appearance (live, as the
// settings do) before the first one is saved.
inline void saveShot(QWidget& window, const QString& name, int settleMs = 300) {
    const QString folder = qEnvironmentVariable("TAMSOREL_SCREENSHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    if (qEnvironmentVariable("TAMSOREL_SCREENSHOTS_DARK") == QLatin1String("1"))
        theme::setAppearance(theme::Appearance::Dark);
    QTest::qWait(settleMs);
    QVERIFY(window.grab().save(folder + QLatin1Char('/') + name));
}

} // namespace tamsorel::test
