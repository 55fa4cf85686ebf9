// Multipart replies and the profile picture, parsed back by the test server.
#include "api/Api.h"
#include "api/Errors.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;
using Reply = TestHttpServer::Reply;
using Part = TestHttpServer::Part;

class UploadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHttpServer> server;
    QTemporaryDir dir;

    QString writeFile(const QString& name, const QByteArray& content) {
        return test::writeFile(dir.path(), name, content);
    }

private slots:
    void init() { server = startScriptedService(QStringLiteral("tok")); }
    void cleanup() { server.reset(); }

    void replyFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        QTest::newRow("spaces") << "my photo.png"
                                << "my_photo.png";
        QTest::newRow("no dot") << "README"
                                << "README.bin";
        QTest::newRow("dot before the space") << "archive.tar gz"
                                              << "archive.tar_gz";
        QTest::newRow("empty") << ""
                               << "upload.bin";
        QTest::newRow("runs of white space") << "a \t b.txt"
                                             << "a_b.txt";
        QTest::newRow("narrow no-break space")
            << QStringLiteral("Shot 10.00.00\u202FAM.png") << "Shot_10.00.00_AM.png";
        QTest::newRow("ideographic space")
            << QStringLiteral("\u5199\u771F\u3000\u4E00.jpg") << QStringLiteral("\u5199\u771F_\u4E00.jpg");
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b.txt") << "a_b.txt";
    }
    void replyFileName() {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        QCOMPARE(Api::replyFileName(name), sent);
    }

    void replyForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QStringList>("partNames");
        QTest::newRow("text only") << "Hello ✓" << false << QStringList{"body"};
        QTest::newRow("text and file") << "See attached" << true << QStringList{"body", "file"};
        QTest::newRow("file without text has no body part") << "" << true << QStringList{"file"};
    }
    void replyForms() {
        QFETCH(QString, text);
        QFETCH(bool, withFile);
        QFETCH(QStringList, partNames);
        std::optional<PickedFile> file;
        if (withFile)
            file = PickedFile{QStringLiteral("my photo.png"), 3, QByteArray("\x89PN", 3), std::nullopt};
        await(Api::replyMultipart(42, text, file));

        QCOMPARE(server->requests().size(), 1);
        const auto& request = server->requests().first();
        QCOMPARE(request.path, QByteArray("/api/conversations/42/reply"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        QVERIFY(request.header("content-type").startsWith("multipart/form-data; boundary="));
        const QList<Part> parts = TestHttpServer::parseMultipart(request);
        QStringList names;
        for (const Part& part : parts) {
            names << QString::fromUtf8(part.name);
            if (part.name == "body") {
                QCOMPARE(QString::fromUtf8(part.data), text);
                QVERIFY(!part.hasFileName);
            } else {
                QCOMPARE(part.fileName, QByteArray("my_photo.png"));
                QCOMPARE(part.contentType, QByteArray("application/octet-stream"));
                QCOMPARE(part.data, QByteArray("\x89PN", 3));
            }
        }
        QCOMPARE(names, partNames);
    }

    void fileIsReadFromItsPathBeforeSending() {
        const QString path = writeFile(QStringLiteral("notes.txt"), "from disk");
        await(Api::replyMultipart(7, {}, PickedFile{QStringLiteral("notes.txt"), 0, {}, path}));
        const QList<Part> parts = TestHttpServer::parseMultipart(server->requests().first());
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().data, QByteArray("from disk"));
    }

    void unusableFilesFailBeforeAnyRequest_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("hasPath");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero bytes") << "empty.txt" << true << "Empty file.";
        QTest::newRow("no bytes, no path") << "" << false << "Could not read file for upload.";
    }
    void unusableFilesFailBeforeAnyRequest() {
        QFETCH(QString, fileName);
        QFETCH(bool, hasPath);
        QFETCH(QString, expected);
        std::optional<QString> path;
        if (hasPath)
            path = writeFile(fileName, {});
        const auto error =
            failureOf(Api::replyMultipart(7, QStringLiteral("x"), PickedFile{fileName, 0, {}, path}));
        QCOMPARE(displayText(error), expected);
        QVERIFY_THROWS_EXCEPTION(MessageError, std::rethrow_exception(error));
        QVERIFY(server->requests().isEmpty());
    }

    void missingFileIsAFileError() {
        const auto error = failureOf(
            Api::ensureFileBytes(PickedFile{QStringLiteral("gone.txt"), 0, {}, dir.filePath("gone.txt")}));
        QVERIFY_THROWS_EXCEPTION(FileError, std::rethrow_exception(error));
    }

    // A reply with a file is never sent twice; a text-only reply is, once.
    void retryOnlyWithoutAFile_data() {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("text only") << false << 2 << true;
        QTest::newRow("with file") << true << 1 << false;
    }
    void retryOnlyWithoutAFile() {
        QFETCH(bool, withFile);
        QFETCH(int, attempts);
        QFETCH(bool, succeeds);
        ScaledTime fast(0.01);
        server->enqueue(Reply{.body = R"({"message":{"id":1}})", .dropMidBody = true});
        server->enqueue(Reply{});
        std::optional<PickedFile> file;
        if (withFile)
            file = PickedFile{QStringLiteral("a.txt"), 1, QByteArray("a"), std::nullopt};
        const auto error = failureOf(Api::replyMultipart(3, QStringLiteral("hi"), file));
        QCOMPARE(error == nullptr, succeeds);
        QCOMPARE(server->requests().size(), attempts);
    }

    // The service read the request and the connection closed without an answer: a POST may
    // reach the service once per attempt of ours, never more (no transport-level re-send).
    void postsArriveOncePerAttempt_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("arrivals");
        QTest::newRow("text reply") << "reply" << 2;
        QTest::newRow("reply with a file") << "file" << 1;
        QTest::newRow("json post") << "post" << 2;
        QTest::newRow("avatar") << "avatar" << 1;
    }
    void postsArriveOncePerAttempt() {
        QFETCH(QString, kind);
        QFETCH(int, arrivals);
        ScaledTime fast(0.01);
        server->setFallback(Reply{.drop = true});
        std::exception_ptr error;
        if (kind == QLatin1String("reply"))
            error = failureOf(Api::replyMultipart(3, QStringLiteral("hi"), std::nullopt));
        else if (kind == QLatin1String("file"))
            error =
                failureOf(Api::replyMultipart(3, {}, PickedFile{QStringLiteral("a"), 1, "a", std::nullopt}));
        else if (kind == QLatin1String("post"))
            error = failureOf(Api::post(QStringLiteral("/api/conversations/3/close"), {}, {.auth = true}));
        else
            error = failureOf(Api::uploadAvatarFile(writeFile(QStringLiteral("a.jpg"), "jpg")));
        QVERIFY(error);
        QCOMPARE(server->requests().size(), arrivals);
    }

    void responseHeadMustArriveWithinTheSendLimit() {
        ScaledTime fast(0.01); // sending limit 600 ms, the whole attempt 900 ms
        server->setFallback(Reply{.delayBeforeHeadMs = 750});
        const auto error =
            failureOf(Api::replyMultipart(3, {}, PickedFile{QStringLiteral("a"), 1, "a", std::nullopt}));
        QVERIFY_THROWS_EXCEPTION(TimeoutError, std::rethrow_exception(error));
        QCOMPARE(server->requests().size(), 1);
    }

    void avatarIsStreamedWithItsLength_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("compressed attempt") << "av_out_1_2.jpg";
        QTest::newRow("picked picture") << "me.png";
    }
    void avatarIsStreamedWithItsLength() {
        QFETCH(QString, fileName);
        QByteArray picture(qsizetype{300} * 1024, 'x');
        const QString path = writeFile(fileName, picture);
        server->enqueue(Reply{.body = R"({"user":{"name":"A"}})"});
        const QJsonObject answer = await(Api::uploadAvatarFile(path));
        QCOMPARE(answer.value("user").toObject().value("name").toString(), QStringLiteral("A"));

        const auto& request = server->requests().first();
        QCOMPARE(request.path, QByteArray("/api/me/avatar"));
        QCOMPARE(request.header("content-length").toLongLong(), request.body.size());
        const QList<Part> parts = TestHttpServer::parseMultipart(request);
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().name, QByteArray("avatar"));
        QCOMPARE(parts.first().fileName, fileName.toUtf8());
        QCOMPARE(parts.first().contentType, QByteArray("application/octet-stream"));
        QCOMPARE(parts.first().data, picture);
    }

    void avatarFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("path") << "/tmp/x/av_out_1_2.jpg"
                              << "av_out_1_2.jpg";
        QTest::newRow("no segment") << "/tmp/x/"
                                    << "avatar.jpg";
    }
    void avatarFileName() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(Api::avatarFileName(path), name);
    }
};

QTEST_GUILESS_MAIN(UploadsTest)
#include "uploads_test.moc"
