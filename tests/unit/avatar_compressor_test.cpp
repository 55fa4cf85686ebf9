// The profile picture's way under the upload limit: the attempt plan, what goes unchanged, the
// files written, orientation, and pictures that cannot be brought under the limit.
#include "api/Errors.h"
#include "settings/AvatarCompressor.h"
#include "support/Fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Random squares of `block` pixels: detail that no encoder squeezes much and that scaling down
// by less than half does not smooth away.
QImage noise(int width, int height, int block = 1) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; y += block) {
        for (int x = 0; x < width; x += block) {
            const QRgb colour = 0xFF000000u | (random.generate() & 0xFFFFFFu);
            for (int dy = 0; dy < block && y + dy < height; ++dy)
                for (int dx = 0; dx < block && x + dx < width; ++dx)
                    image.setPixel(x + dx, y + dy, colour);
        }
    }
    return image;
}

// Readers stop at the end of the picture, so trailing bytes only make the file larger.
QByteArray paddedTo(QByteArray bytes, qsizetype size) {
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// A JPEG that asks to be turned before it is shown (EXIF orientation `tag`).
QByteArray withOrientation(QByteArray jpeg, quint8 tag) {
    const QByteArray tiff = QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) + QByteArray("\x00\x01", 2) +
                            QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00", 9) + char(tag) +
                            QByteArray("\x00\x00\x00\x00\x00\x00", 6);
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(payload.size()) + 2;
    const QByteArray segment =
        QByteArray("\xFF\xE1", 2) + char((length >> 8) & 0xFF) + char(length & 0xFF) + payload;
    jpeg.insert(2, segment);
    return jpeg;
}

QString write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write test file");
    return path;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class AvatarCompressorTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir temp;
    QTemporaryDir picked;

    QStringList tempFiles() const { return QDir(temp.path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase() {
        QVERIFY(temp.isValid() && picked.isValid());
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        QCOMPARE(QDir::tempPath(), temp.path());
    }

    void cleanup() {
        for (const QString& name : tempFiles())
            QFile::remove(temp.filePath(name));
    }

    void attemptPlan() {
        const QList<int> boxes{512, 512, 512, 512, 512, 384, 288, 216, 162, 122};
        const QList<int> qualities{88, 76, 64, 52, 40, 28, 18, 18, 18, 18};
        QList<AvatarCompressor::Attempt> expected;
        for (int i = 0; i < 10; ++i)
            expected.append({boxes[i], qualities[i]});
        QCOMPARE(AvatarCompressor::attempts(), expected);
    }

    // Within the limit a file goes unchanged, whatever it holds; one byte more and it is
    // re-encoded, here at the first attempt.
    void limitBoundary_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("unchanged");
        const QByteArray photo = encoded(noise(300, 200), "jpeg", 90);
        QTest::newRow("512,000 bytes go as they are") << paddedTo(photo, 512'000) << true;
        QTest::newRow("512,001 bytes are re-encoded") << paddedTo(photo, 512'001) << false;
        QTest::newRow("a 300 KB PNG stays a PNG")
            << paddedTo(encoded(noise(200, 200), "png"), qsizetype{300} * 1024) << true;
    }

    void limitBoundary() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, unchanged);
        const QString path = write(picked.filePath(QStringLiteral("picked.img")), bytes);
        const CompressedAvatar result = await(AvatarCompressor::compressToLimit({}, path));
        if (unchanged) {
            QCOMPARE(result.path, path);
            QVERIFY(result.temporaryFiles.isEmpty());
            QVERIFY(tempFiles().isEmpty());
            QCOMPARE(contentOf(result.path), bytes);
        } else {
            static const QRegularExpression first(QStringLiteral("/av_out_\\d+_0\\.jpg$"));
            QVERIFY2(first.match(result.path).hasMatch(), qPrintable(result.path));
            QCOMPARE(QImageReader(result.path).format(), QByteArray("jpeg"));
            QVERIFY(QFileInfo(result.path).size() <= AvatarCompressor::kLimit);
            QCOMPARE(result.temporaryFiles, QStringList{result.path});
            QCOMPARE(QImage(result.path).size(), QSize(300, 200));
        }
    }

    // Without a path the bytes are written to the source copy first, which is then the source.
    void bytesWithoutPathAreWrittenFirst() {
        const QByteArray small = encoded(noise(100, 100), "png");
        const CompressedAvatar kept = await(AvatarCompressor::compressToLimit(small, std::nullopt));
        static const QRegularExpression source(QStringLiteral("^av_src_(\\d+)\\.jpg$"));
        QCOMPARE(QFileInfo(kept.path).dir().path(), temp.path());
        QVERIFY2(source.match(QFileInfo(kept.path).fileName()).hasMatch(), qPrintable(kept.path));
        QCOMPARE(contentOf(kept.path), small);
        QCOMPARE(kept.temporaryFiles, QStringList{kept.path});
        kept.removeTemporaryFiles();
        QVERIFY(tempFiles().isEmpty());

        const QByteArray large = paddedTo(encoded(noise(300, 200), "jpeg", 90), 600'000);
        const CompressedAvatar made = await(AvatarCompressor::compressToLimit(large, QString()));
        QCOMPARE(made.temporaryFiles.size(), 2);
        const QString stamp = source.match(QFileInfo(made.temporaryFiles[0]).fileName()).captured(1);
        QVERIFY(!stamp.isEmpty());
        QCOMPARE(contentOf(made.temporaryFiles[0]), large);
        QCOMPARE(made.path, temp.filePath(QStringLiteral("av_out_%1_0.jpg").arg(stamp)));
        QCOMPARE(tempFiles().size(), 2);
        made.removeTemporaryFiles();
        QVERIFY(tempFiles().isEmpty());
    }

    // A long strip of fine detail stays too large until its box shrinks to 288 at quality 18
    // (about 610 KB at attempt 5, 220 KB at attempt 6).
    void stopsAtTheFirstAttemptThatFits() {
        const QString path =
            write(picked.filePath(QStringLiteral("strip.jpg")), encoded(noise(9600, 512, 2), "jpeg", 95));
        const CompressedAvatar result = await(AvatarCompressor::compressToLimit({}, path));
        QCOMPARE(result.temporaryFiles.size(), 7);
        static const QRegularExpression attempt(QStringLiteral("^av_out_(\\d+)_(\\d)\\.jpg$"));
        const QString stamp = attempt.match(QFileInfo(result.temporaryFiles[0]).fileName()).captured(1);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(result.temporaryFiles[i],
                     temp.filePath(QStringLiteral("av_out_%1_%2.jpg").arg(stamp).arg(i)));
            QCOMPARE(QFileInfo(result.temporaryFiles[i]).size() <= AvatarCompressor::kLimit, i == 6);
        }
        QCOMPARE(result.path, result.temporaryFiles[6]);
        // Scaled to cover a 288 box, proportions kept.
        QCOMPARE(QImageReader(result.path).size(), QSize(5400, 288));
        QCOMPARE(QImageReader(result.temporaryFiles[5]).size(), QSize(7200, 384));
        // Never scaled up: the strip is as high as the first box already.
        QCOMPARE(QImageReader(result.temporaryFiles[0]).size(), QSize(9600, 512));
        result.removeTemporaryFiles();
    }

    // The camera stored the picture lying on its side and said so in its metadata.
    void turnedByItsOrientationAndWithoutMetadata() {
        QImage stored(1600, 800, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 800; ++x)
                stored.setPixel(x, y, qRgb(255, 0, 0));
        const QByteArray jpeg = paddedTo(withOrientation(encoded(stored, "jpeg", 95), 6), 600'000);
        const QString path = write(picked.filePath(QStringLiteral("phone.jpg")), jpeg);
        const CompressedAvatar result = await(AvatarCompressor::compressToLimit({}, path));

        QImageReader plain(result.path);
        plain.setAutoTransform(false);
        const QImage shown = plain.read();
        // Standing, and scaled to cover the 512 box.
        QCOMPARE(shown.size(), QSize(512, 1024));
        // The stored left (red) is the top once turned clockwise.
        QVERIFY(qRed(shown.pixel(256, 128)) > 200 && qBlue(shown.pixel(256, 128)) < 60);
        QVERIFY(qBlue(shown.pixel(256, 896)) > 200 && qRed(shown.pixel(256, 896)) < 60);
        QVERIFY(!contentOf(result.path).contains("Exif"));
    }

    // Neither a file that is no picture nor one too large to decode costs more than the error.
    void unusablePicturesGiveTheLimitError_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray random(600'000, '\0');
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
        QTest::newRow("not a picture") << random;

        // A JPEG whose header claims 60000 × 60000 pixels.
        QByteArray huge = encoded(noise(16, 16), "jpeg", 90);
        const qsizetype frame = huge.indexOf(QByteArray("\xFF\xC0", 2));
        QVERIFY(frame > 0);
        for (int offset : {5, 7}) {
            huge[frame + offset] = char(0xEA);
            huge[frame + offset + 1] = char(0x60);
        }
        QTest::newRow("beyond the decode limit") << paddedTo(huge, 600'000);
    }

    void unusablePicturesGiveTheLimitError() {
        QFETCH(QByteArray, bytes);
        const QString path = write(picked.filePath(QStringLiteral("bad.jpg")), bytes);
        const std::exception_ptr error = failureOf(AvatarCompressor::compressToLimit({}, path));
        QVERIFY(error);
        QCOMPARE(displayText(error), QStringLiteral("Could not compress image under 500 KB."));
        QVERIFY(tempFiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(AvatarCompressorTest)
#include "avatar_compressor_test.moc"
