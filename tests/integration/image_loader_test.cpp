// The shared picture loader against a real HTTP server: one download per address, failures
// remembered, and the disk cache across a cleared memory.
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"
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

    void failuresAreRemembered_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::newRow("404") << 404 << QByteArray("missing") << false;
        QTest::newRow("not a picture") << 200 << QByteArray("<html>") << false;
        QTest::newRow("connection dropped") << 200 << QByteArray() << true;
    }
    void failuresAreRemembered() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        server->setFallback(Reply{.status = status, .body = body, .contentType = "image/png", .drop = drop});
        ImageLoader& loader = ImageLoader::instance();
        QSignalSpy settled(&loader, &ImageLoader::settled);
        const QString url = server->baseUrl() + QStringLiteral("/flags/%1.png").arg(QTest::currentDataTag());
        loader.request(url);
        QTRY_COMPARE(settled.size(), 1);
        const qsizetype sent = server->requests().size();
        for (int redraw = 0; redraw < 5; ++redraw)
            QCOMPARE(loader.request(url), ImageLoader::State::Failed);
        QTest::qWait(20);
        QCOMPARE(server->requests().size(), sent);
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
