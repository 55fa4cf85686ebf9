// The shared picture loader against a real HTTP server: one download per address, failures
// remembered, and the disk cache across a cleared memory.
#include "support/Fixtures.h"
#include "support/Pictures.h"
#include "support/TestHttpServer.h"
#include "ui/DecodePicture.h"
#include "ui/ImageLoader.h"

#include <QDir>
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
        QTest::newRow("claims 50,000 x 50,000 pixels") << 200 << pngClaimingSize(50'000, 50'000) << false << false;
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

    // A picture dropped from memory comes back from the disk cache, not from the network.
    void diskCache() {
        server->setFallback(Reply{.body = pngBytes(Qt::blue), .contentType = "image/png"});
        ImageLoader& loader = ImageLoader::instance();
        QSignalSpy settled(&loader, &ImageLoader::settled);
        const QString url = server->baseUrl() + QStringLiteral("/flags/fr.png");
        loader.request(url);
        QTRY_COMPARE(settled.size(), 1);
        loader.forgetForTests();
        QImage picture;
        QCOMPARE(loader.request(url, &picture), ImageLoader::State::Ready);
        QCOMPARE(QColor(picture.pixel(0, 0)), QColor(Qt::blue));
        QCOMPARE(server->requests().size(), 1);
    }
};

QTEST_MAIN(ImageLoaderTest)
#include "image_loader_test.moc"
