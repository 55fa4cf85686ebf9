#include "ui/RoundPicture.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

namespace tamsorel {
namespace {

// Scaled copies in kilobytes; an avatar of 28 px at scale 2 costs about 12.
constexpr int kScaledBudgetKb = 4 * 1024;

QImage scaledCopy(const QImage& picture, QSize pixels, const QString& url) {
    static QCache<QString, QImage> scaled(kScaledBudgetKb);
    const QString key = url + u'#' + QString::number(pixels.width()) + u'x' +
                        QString::number(pixels.height()) + u'@' + QString::number(picture.cacheKey());
    if (const QImage* hit = scaled.object(key))
        return *hit;
    QImage copy = picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    scaled.insert(key, new QImage(copy), std::max<int>(1, static_cast<int>(copy.sizeInBytes() / 1024)));
    return copy;
}

} // namespace

ImageLoader::State paintRoundPicture(QPainter& painter, const QRectF& box, const QString& url) {
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (box.size() * scale).toSize().expandedTo(QSize(1, 1));
    QImage picture;
    // Decoded at the drawn size by the loader; the copy below then only evens out rounding.
    const ImageLoader::State state =
        ImageLoader::instance().request(url, &picture, {pixels, DrawnSize::Fit::Cover});
    if (state != ImageLoader::State::Ready || picture.isNull())
        return state;
    const bool fits = picture.width() >= pixels.width() && picture.height() >= pixels.height() &&
                      (picture.width() == pixels.width() || picture.height() == pixels.height());
    const QImage copy = fits ? picture : scaledCopy(picture, pixels, url);
    const QSizeF shown = QSizeF(copy.size()) / scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(box);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
                             shown.width(), shown.height()),
                      copy);
    painter.restore();
    return state;
}

} // namespace tamsorel
