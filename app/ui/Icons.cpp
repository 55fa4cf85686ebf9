#include "ui/Icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

namespace tamsorel::icons {
namespace {

QString family() {
    static const QString loaded = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return loaded;
}

} // namespace

QFont font(int pixelSize) {
    QFont iconFont(family());
    iconFont.setPixelSize(pixelSize);
    iconFont.setStyleStrategy(QFont::PreferAntialias);
    return iconFont;
}

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, int pixelSize) {
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, name);
    painter.restore();
}

QIcon icon(const QString& name, const QColor& color, int pixelSize) {
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, QRectF(0, 0, pixelSize, pixelSize), name, color, pixelSize);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace tamsorel::icons
