#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// One icon set for the whole program: the Material Icons font, drawn by ligature name
// ("refresh", "chat_bubble_outline", "check_circle", "public", ...).
namespace tamsorel::icons {

// The icon font at `pixelSize`; loaded from the resources on first use.
QFont font(int pixelSize);

// Draws the icon centred in `box`, `pixelSize` high.
void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, int pixelSize);

// The icon as a QIcon for buttons and actions.
QIcon icon(const QString& name, const QColor& color, int pixelSize = 22);

} // namespace tamsorel::icons
