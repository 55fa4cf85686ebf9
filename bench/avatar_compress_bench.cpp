// Bringing a phone picture under the upload limit: a 12-megapixel JPEG of about 6 MB with
// photo-like detail, compressed as the settings screen does it (on the calling thread here).
// Prints the source size, the attempt that fitted, its size and the time taken.
#include "settings/AvatarCompressor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tamsorel;

namespace {

constexpr int kRuns = 5;

// Soft gradients with grain, roughly what a camera writes at its high quality setting.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(0x4A, 0x90, 0xC2));
    sky.setColorAt(0.6, QColor(0xE8, 0xC3, 0x9E));
    sky.setColorAt(1, QColor(0x3B, 0x5D, 0x38));
    painter.fillRect(image.rect(), sky);
    painter.end();
    QRandomGenerator random(5);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(48u)) - 24;
            const QRgb pixel = line[x];
            line[x] = qRgb(std::clamp(qRed(pixel) + grain, 0, 255), std::clamp(qGreen(pixel) + grain, 0, 255),
                           std::clamp(qBlue(pixel) + grain, 0, 255));
        }
    }
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    qputenv("TMPDIR", folder.path().toLocal8Bit());
    const QString source = folder.filePath(QStringLiteral("IMG_0001.JPG"));
    QImageWriter writer(source, "jpeg");
    writer.setQuality(95);
    writer.write(photoLike(4032, 3024));

    std::vector<double> seconds;
    QString fitted;
    qint64 fittedSize = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        const CompressedAvatar result = AvatarCompressor::compressNow({}, source);
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        fitted = QFileInfo(result.path).fileName().section(QLatin1Char('_'), -1);
        fittedSize = QFileInfo(result.path).size();
        result.removeTemporaryFiles();
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("4032x3024 JPEG %.2f MB -> attempt %s, %lld bytes, median %.0f ms\n",
                static_cast<double>(QFileInfo(source).size()) / 1e6, qPrintable(fitted),
                static_cast<long long>(fittedSize), seconds[seconds.size() / 2] * 1e3);
    return 0;
}
