// The shared picture loader against a real HTTP server: one download per address, failures
// remembered, phone photos at the sizes they are drawn at, and the disk cache across a cleared
// memory, within its size.
#include "support/Fixtures.h"
#include "support/Pictures.h"
#include "support/TestHttpServer.h"
#include "ui/DecodePicture.h"
#include "ui/ImageLoader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;

class ImageLoaderTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHttpServer> server;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    }
    void init() {
        server = std::make_unique<TestHttpServer>();
        ImageLoader::instance().forgetForTests();
    }
    void cleanup() { server.reset(); }

    // Asked at every redraw, a picture is still downloaded once.
    void downloadsOnce() {
        server->setFallback(Reply{.body = pngBytes(Qt::red), .contentType = "image/png"});
        ImageLoader& loader = ImageLoader::instance();
        QSignalSpy settled(&loader, &ImageLoader::settled);
        const QString url = server->baseUrl() + QStringLiteral("/flags/it.png");
        for (int redraw = 0; redraw < 5; ++redraw)
            QCOMPARE(loader.request(url), ImageLoader::State::Loading);
        QTRY_COMPARE(settled.size(), 1);
        QImage picture;
        for (int redraw = 0; redraw < 5; ++redraw)
            QCOMPARE(loader.request(url, &picture), ImageLoader::State::Ready);
        QCOMPARE(QColor(picture.pixel(1, 1)), QColor(Qt::red));
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(settled.first().first().toString(), url);
    }

    // Failed downloads, and downloads cut off for their size or their time, are remembered.
    void failuresAreRemembered_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("trickle");
        QTest::newRow("404") << 404 << QByteArray("missing") << false << false;
        QTest::newRow("not a picture") << 200 << QByteArray("<html>") << false << false;
        QTest::newRow("connection dropped") << 200 << QByteArray() << true << false;
        QTest::newRow("larger than the download limit")
            << 200 << pngBytes(Qt::red) + QByteArray(ImageLoader::kDownloadByteLimit, '\0') << false << false;
        QTest::newRow("claims 50,000 x 50,000 pixels")
            << 200 << pngClaimingSize(50'000, 50'000) << false << false;
        // A byte every 20 ms: each byte is progress, only the total time ends it.
        QTest::newRow("trickling body") << 200 << pngBytes(Qt::green) << false << true;
    }
    void failuresAreRemembered() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(bool, trickle);
        const ScaledTime fast(0.01); // the download limit becomes 300 ms
        server->setFallback(Reply{.status = status,
                                  .body = body,
                                  .contentType = "image/png",
                                  .drop = drop,
                                  .trickleBytes = trickle ? 1 : 0,
                                  .trickleEveryMs = 20});
        ImageLoader& loader = ImageLoader::instance();
        QSignalSpy settled(&loader, &ImageLoader::settled);
        const QString url = server->baseUrl() + QStringLiteral("/flags/%1.png").arg(QTest::currentDataTag());
        loader.request(url);
        QTRY_COMPARE(settled.size(), 1);
        const int sent = loader.networkRequestCount();
        for (int redraw = 0; redraw < 5; ++redraw)
            QCOMPARE(loader.request(url), ImageLoader::State::Failed);
        QCOMPARE(loader.networkRequestCount(), sent);
    }

    // Bytes in memory are decoded within a small allocation limit; a header may claim anything.
    void decodingIsLimited_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::newRow("picture") << pngBytes(Qt::red) << QSize(4, 4);
        QTest::newRow("claims 5,000 x 5,000 (100 MB of pixels)") << pngClaimingSize(5'000, 5'000) << QSize();
        QTest::newRow("claims 50,000 x 50,000") << pngClaimingSize(50'000, 50'000) << QSize();
        QTest::newRow("not a picture") << QByteArray("<html>") << QSize();
    }
    void decodingIsLimited() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const QImage picture = decodePicture(bytes);
        QCOMPARE(picture.isNull() ? QSize() : picture.size(), size);
    }

    void unusableAddress() {
        QCOMPARE(ImageLoader::instance().request(QStringLiteral("http//broken")), ImageLoader::State::Failed);
        QCOMPARE(ImageLoader::instance().request(QStringLiteral("ftp://example.com/a.png")),
                 ImageLoader::State::Failed);
    }

    // A picture dropped from memory comes back from the disk cache, not from the network, and
    // is read and decoded off the thread that asks: the first ask only starts the work.
    void diskCache() {
        server->setFallback(Reply{.body = pngBytes(Qt::blue), .contentType = "image/png"});
        ImageLoader& loader = ImageLoader::instance();
        QSignalSpy settled(&loader, &ImageLoader::settled);
        const QString url = server->baseUrl() + QStringLiteral("/flags/fr.png");
        loader.request(url);
        QTRY_COMPARE(settled.size(), 1);
        loader.forgetForTests();
        const int decodedHere = picturesDecodedOnMainThread();
        QImage picture;
        QCOMPARE(loader.request(url, &picture), ImageLoader::State::Loading);
        QTRY_COMPARE(loader.request(url, &picture), ImageLoader::State::Ready);
        QCOMPARE(QColor(picture.pixel(0, 0)), QColor(Qt::blue));
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(picturesDecodedOnMainThread(), decodedHere);
    }

    // Phone photos are decoded at the size they are drawn at: a bubble's, a screen's. The whole
    // 48-megapixel picture does not fit the decoding limit: asked for whole, it comes at half
    // its size, and nothing is downloaded twice.
    void phonePhotos_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("whole");
        QTest::newRow("12 MP") << k12Megapixels << k12Megapixels;
        QTest::newRow("48 MP") << k48Megapixels << k48Megapixels / 2;
    }
    void phonePhotos() {
        QFETCH(QSize, size);
        QFETCH(QSize, whole);
        server->setFallback(Reply{.body = phonePhotoJpeg(size), .contentType = "image/jpeg"});
        ImageLoader& loader = ImageLoader::instance();
        const QString url = server->baseUrl() + QStringLiteral("/storage/IMG_%1.jpg").arg(size.width());
        const DrawnSize bubble{{480, 360}, DrawnSize::Fit::Cover};
        const DrawnSize screen{{2560, 1600}, DrawnSize::Fit::Inside};
        QImage picture;
        QCOMPARE(loader.request(url, &picture, bubble), ImageLoader::State::Loading);
        QTRY_COMPARE(loader.request(url, &picture, bubble), ImageLoader::State::Ready);
        QCOMPARE(picture.size(), QSize(480, 360));
        QTRY_COMPARE(loader.request(url, &picture, screen), ImageLoader::State::Ready);
        QCOMPARE(picture.size(), QSize(2133, 1600));
        QTRY_COMPARE(loader.request(url, &picture), ImageLoader::State::Ready);
        QCOMPARE(picture.size(), whole);
        QCOMPARE(loader.request(url, nullptr, bubble), ImageLoader::State::Ready);
        QCOMPARE(server->requests().size(), 1);
    }

    // The disk cache keeps within its size: the least recently used files go first, and a file
    // read again counts as used.
    void diskCacheKeepsTheRecentlyUsed() {
        ImageLoader& loader = ImageLoader::instance();
        const QDir folder(loader.diskFolderForTests());
        for (const QString& name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
        const QByteArray body = pngBytes(Qt::green, {16, 16});
        server->setFallback(Reply{.body = body, .contentType = "image/png"});
        // Room for three files and a half: the fourth one makes room down to 80 %, two files.
        loader.setDiskBudgetForTests(body.size() * 7 / 2);
        const auto urlOf = [this](const char* name) {
            return server->baseUrl() + u'/' + QLatin1String(name);
        };
        const auto fileOf = [&](const char* name) {
            return folder.filePath(QString::fromLatin1(
                QCryptographicHash::hash(urlOf(name).toUtf8(), QCryptographicHash::Sha1).toHex()));
        };
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            loader.request(urlOf(name));
            QTRY_COMPARE(loader.request(urlOf(name)), ImageLoader::State::Ready);
            QTRY_VERIFY(QFile::exists(fileOf(name)));
        }
        // "a" is read from the disk again.
        loader.forgetForTests();
        loader.request(urlOf("a.png"));
        QTRY_COMPARE(loader.request(urlOf("a.png")), ImageLoader::State::Ready);
        QCOMPARE(server->requests().size(), 3);
        loader.request(urlOf("d.png"));
        QTRY_VERIFY(QFile::exists(fileOf("d.png")));
        QTRY_VERIFY(!QFile::exists(fileOf("b.png")));
        QVERIFY(!QFile::exists(fileOf("c.png")));
        QVERIFY(QFile::exists(fileOf("a.png")));
        loader.setDiskBudgetForTests(ImageLoader::kDiskBudgetBytes);
    }
};

QTEST_MAIN(ImageLoaderTest)
#include "image_loader_test.moc"
