// The avatar compressor on arbitrary files: a picture it hands back is never above the
// service's limit, a failure is the one message the screen shows, and no temporary file
// outlives the call.
#include "FuzzInput.h"
#include "api/Errors.h"
#include "settings/AvatarCompressor.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdlib>

using namespace tamsorel;

namespace {

// A picture made from the input, written in a format the input picks: noise does not pack,
// so it is larger than the limit unless it is small.
QByteArray pictureOf(fuzz::Input& in) {
    static const char* const kFormats[] = {"png", "bmp", "jpeg", "ppm"};
    const int width = 1 + in.below(900);
    const int height = 1 + in.below(900);
    QImage image(width, height, in.flag() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t state = static_cast<std::uint32_t>(in.bits64()) | 1;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            line[x] = state;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kFormats[in.byte() % 4]);
    writer.setQuality(100);
    writer.write(image);
    return bytes;
}

QStringList leftovers() {
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("av_src_*"), QStringLiteral("av_out_*")}, QDir::Files);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each run keeps its temporary files apart from any other.
    static QByteArray folder = QDir::tempPath().toUtf8() + "/tamsorel-fuzz-avatar-" +
                               QByteArray::number(QCoreApplication::applicationPid());
    QDir().mkpath(QString::fromUtf8(folder));
    qputenv("TMPDIR", folder);
    std::atexit([] { QDir(QString::fromUtf8(folder)).removeRecursively(); });
    static auto* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    QByteArray bytes;
    switch (in.byte() % 3) {
    case 0: // the bytes as a file
        bytes = in.rest();
        break;
    case 1: // a picture followed by padding: over the limit, so it is decoded and packed again
        bytes = in.bytes(4096);
        bytes += QByteArray(static_cast<qsizetype>(AvatarCompressor::kLimit) + 1 - bytes.size(), '\0');
        break;
    default: // a picture of noise
        bytes = pictureOf(in);
        break;
    }
    try {
        const CompressedAvatar result = AvatarCompressor::compressNow(bytes, std::nullopt);
        FUZZ_CHECK(!result.path.isEmpty());
        FUZZ_CHECK(QFileInfo(result.path).size() <= AvatarCompressor::kLimit);
        FUZZ_CHECK(result.temporaryFiles.contains(result.path));
        result.removeTemporaryFiles();
    } catch (const MessageError& error) {
        FUZZ_CHECK(displayText(error) == QStringLiteral("Could not compress image under 500 KB."));
    }
    FUZZ_CHECK(leftovers().isEmpty());
    return 0;
}
