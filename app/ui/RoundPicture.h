#pragma once

#include "ui/ImageLoader.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace tamsorel {

// Paints the picture at `url` cropped to fill the circle inside `box`, when the shared loader
// has it; says what the loader answered. Lists paint many small avatars from large pictures:
// the scaled copy is kept, so that a repaint does not scale the original again.
ImageLoader::State paintRoundPicture(QPainter& painter, const QRectF& box, const QString& url);

} // namespace tamsorel
