#include "settings/AvatarCompressor.h"

#include "api/Errors.h"
#include "ui/Theme.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace tamsorel {
namespace {

const QString kTooLarge = QStringLiteral("Could not compress image under 500 KB.");

constexpr int kFirstBox = 512;
constexpr int kFirstQuality = 88;
constexpr int kQualityStep = 12;
constexpr int kMinQuality = 18;
constexpr int kMinBox = 96;
// From this attempt on, the box shrinks as well.
constexpr int kShrinkFrom = 4;
constexpr double kShrinkFactor = 0.75;

qint64 microsecondsSinceEpoch() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Scaled down, keeping its proportions, to the smallest size that still covers a square of
// side `box`; a size that already fits inside stays as it is. The square makes this the same
// whichever way the picture is turned.
QSize coveringSize(QSize size, int box) {
    const double factor =
        std::max(static_cast<double>(box) / size.width(), static_cast<double>(box) / size.height());
    if (factor >= 1.0)
        return size;
    return {std::max(1, static_cast<int>(std::lround(size.width() * factor))),
            std::max(1, static_cast<int>(std::lround(size.height() * factor)))};
}

QImage coveringBox(const QImage& image, int box) {
    const QSize target = coveringSize(image.size(), box);
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The picture the way it is meant to be seen (turned by its orientation tag), no larger than
// needed to cover `box`, or a null image for a file that is not a picture or whose pixels
// would not fit in the decode budget.
QImage decodeUpright(const QString& path, int box) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(AvatarCompressor::kDecodeLimitMb);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        const qint64 bytes = qint64(stored.width()) * stored.height() * 4;
        if (bytes > qint64(AvatarCompressor::kDecodeLimitMb) * 1024 * 1024)
            return {};
        // A JPEG decoder can skip most of a phone picture's pixels while it reads, which
        // turns seconds into a fraction of one.
        if (coveringSize(stored, box) != stored)
            reader.setScaledSize(coveringSize(stored, box));
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

// A fresh opaque copy: transparent parts on white (JPEG has no alpha, and black corners make a
// bad avatar), and none of the source's text chunks or comments carried along.
QImage opaqueWithoutMetadata(const QImage& image) {
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(theme::pictureMatte);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    painter.end();
    return result;
}

bool writeJpeg(const QImage& image, const QString& target, int quality) {
    QImageWriter writer(target, "jpeg");
    writer.setQuality(quality);
    return writer.write(image);
}

} // namespace

void CompressedAvatar::removeTemporaryFiles() const {
    for (const QString& file : temporaryFiles)
        QFile::remove(file);
}

QList<AvatarCompressor::Attempt> AvatarCompressor::attempts() {
    QList<Attempt> result;
    int box = kFirstBox;
    int quality = kFirstQuality;
    for (int i = 0; i < kAttempts; ++i) {
        result.append({box, quality});
        quality = std::clamp(quality - kQualityStep, kMinQuality, kFirstQuality);
        if (i >= kShrinkFrom)
            box = std::clamp(static_cast<int>(std::lround(box * kShrinkFactor)), kMinBox, kFirstBox);
    }
    return result;
}

CompressedAvatar AvatarCompressor::compressNow(const QByteArray& bytes, const std::optional<QString>& path) {
    const QString stamp = QString::number(microsecondsSinceEpoch());
    const QString folder = QDir::tempPath();
    CompressedAvatar result;

    QString source;
    if (path && !path->isEmpty()) {
        source = *path;
    } else {
        source = folder + QStringLiteral("/av_src_") + stamp + QStringLiteral(".jpg");
        QFile copy(source);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileError(QStringLiteral("Cannot write file '%1': %2").arg(source, copy.errorString()));
        result.temporaryFiles.append(source);
        if (copy.write(bytes) != bytes.size() || !copy.flush()) {
            const QString reason = copy.errorString();
            copy.close();
            result.removeTemporaryFiles();
            throw FileError(QStringLiteral("Cannot write file '%1': %2").arg(source, reason));
        }
    }

    if (QFileInfo(source).size() <= kLimit) {
        result.path = source;
        return result;
    }

    // Decoded once, at the size the largest box needs; every attempt starts again from this
    // picture, not from the previous attempt.
    const QList<Attempt> plan = attempts();
    const QImage picture = decodeUpright(source, plan.first().box);
    if (!picture.isNull()) {
        QHash<int, QImage> byBox;
        for (int i = 0; i < plan.size(); ++i) {
            const QString target = folder + QStringLiteral("/av_out_") + stamp + QLatin1Char('_') +
                                   QString::number(i) + QStringLiteral(".jpg");
            if (!byBox.contains(plan[i].box))
                byBox.insert(plan[i].box, opaqueWithoutMetadata(coveringBox(picture, plan[i].box)));
            const bool written = writeJpeg(byBox.value(plan[i].box), target, plan[i].quality);
            if (QFileInfo::exists(target))
                result.temporaryFiles.append(target);
            if (!written)
                break;
            if (QFileInfo(target).size() <= kLimit) {
                result.path = target;
                return result;
            }
        }
    }
    result.removeTemporaryFiles();
    throw MessageError(kTooLarge);
}

QCoro::Task<CompressedAvatar> AvatarCompressor::compressToLimit(QByteArray bytes,
                                                                std::optional<QString> path) {
    struct Outcome {
        CompressedAvatar avatar;
        std::exception_ptr error;
    };
    // Decoding a phone picture takes long enough to freeze the window; it runs on a worker.
    const Outcome outcome = co_await QtConcurrent::run([bytes, path] {
        Outcome done;
        try {
            done.avatar = compressNow(bytes, path);
        } catch (...) {
            done.error = std::current_exception();
        }
        return done;
    });
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.avatar;
}

} // namespace tamsorel
