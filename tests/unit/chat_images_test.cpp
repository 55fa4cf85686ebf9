// What counts as a picture, where a stored media path points, and which addresses the program
// hands to the system browser.
#include "api/Api.h"
#include "chat/ChatImages.h"
#include "platform/OpenExternal.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::chat_images;

namespace {

// Writes down the addresses that reach the system opener instead of opening them.
class OpenerRecorder : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace

class ChatImagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Api::setBaseUrl(QStringLiteral("https://chat.example.com//")); }

    void imageFileName_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("image");
        QTest::newRow("png") << "a.png" << true;
        QTest::newRow("upper case JPG") << "HOLIDAY.JPG" << true;
        QTest::newRow("jpeg with query") << "https://x.test/p.jpeg?v=2&w=3" << true;
        QTest::newRow("heic") << "IMG_1.heic" << true;
        QTest::newRow("webp and gif") << "x.webp" << true;
        QTest::newRow("pdf") << "a.pdf" << false;
        QTest::newRow("extension not at the end") << "a.png.zip" << false;
        QTest::newRow("no dot") << "png" << false;
        QTest::newRow("trailing line break") << "a.png\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void imageFileName() {
        QFETCH(QString, text);
        QTEST(isImageFileName(text), "image");
    }

    void imageAttachment_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("image");
        QTest::newRow("kind in any case") << R"({"kind":"IMAGE","name":"a.pdf"})" << true;
        QTest::newRow("mime") << R"({"kind":"file","mime":"Image/PNG","name":"blob"})" << true;
        QTest::newRow("name") << R"({"kind":"file","name":"photo.heic"})" << true;
        QTest::newRow("url only") << R"({"kind":null,"name":null,"url":"/storage/x.webp?s=1"})" << true;
        QTest::newRow("a document") << R"({"kind":"file","mime":"application/pdf","name":"a.pdf","url":""})"
                                    << false;
        QTest::newRow("empty record") << "{}" << false;
        QTest::newRow("numbers where texts belong") << R"({"kind":3,"mime":4,"name":5})" << false;
    }
    void imageAttachment() {
        QFETCH(QString, record);
        QTEST(isImageAttachment(QJsonDocument::fromJson(record.toUtf8()).object()), "image");
    }

    void pickedFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::newRow("png") << "shot.PNG" << true;
        QTest::newRow("jpg") << "a.b.jpg" << true;
        QTest::newRow("heic") << "IMG.HEIC" << true;
        QTest::newRow("no dot: the whole name is the extension") << "jpeg" << true;
        QTest::newRow("pdf") << "report.pdf" << false;
        QTest::newRow("trailing dot") << "photo.png." << false;
        QTest::newRow("empty") << "" << false;
    }
    void pickedFile() {
        QFETCH(QString, name);
        QTEST(isImagePickedFile(PickedFile{.name = name, .size = 1, .bytes = {}, .path = {}}), "image");
    }

    void bodyImageUrl_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("image");
        QTest::newRow("https, capitals and query") << "https://cdn.test/a/B.PNG?x=1" << true;
        QTest::newRow("surrounding blanks") << "  http://cdn.test/a.gif \n" << true;
        QTest::newRow("heic is text") << "https://cdn.test/a.heic" << false;
        QTest::newRow("scheme in capitals") << "HTTPS://cdn.test/a.png" << false;
        QTest::newRow("words before the link") << "see https://cdn.test/a.png" << false;
        QTest::newRow("blank in the query") << "https://cdn.test/a.png?x=1 2" << false;
        QTest::newRow("not a link") << "a.png" << false;
    }
    void bodyImageUrl() {
        QFETCH(QString, body);
        QTEST(bodyLooksLikeImageUrl(body), "image");
    }

    void normalize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        const QString base = QStringLiteral("https://chat.example.com");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "  \t "
                               << "";
        QTest::newRow("service path with a blank") << "/storage/a b.png" << base + "/storage/a%20b.png";
        QTest::newRow("relative path goes under storage")
            << "uploads/x.png" << base + "/storage/uploads/x.png";
        QTest::newRow("storage/ prefix kept once") << "storage/abc.png" << base + "/storage/abc.png";
        QTest::newRow("bare name") << " abc.png " << base + "/storage/abc.png";
        QTest::newRow("Storage/ is not the prefix") << "Storage/abc.png" << base + "/storage/Storage/abc.png";
        QTest::newRow("scheme in capitals stays absolute") << "HTTPS://Cdn.Example.com/x.png"
                                                           << "https://cdn.example.com/x.png";
        QTest::newRow("decoded twice, encoded once") << "https://cdn.test/a%2520b.png"
                                                     << "https://cdn.test/a%20b.png";
        QTest::newRow("stray percent") << "https://cdn.test/100%.png"
                                       << "https://cdn.test/100%25.png";
        QTest::newRow("stray percent beside an escape encoded twice")
            << "https://cdn.test/100%/a%2520b.png?q=5%"
            << "https://cdn.test/100%25/a%20b.png?q=5%25";
        QTest::newRow("unreserved marks stay") << "https://cdn.test/(1)!*'~_-.png"
                                               << "https://cdn.test/(1)!*'~_-.png";
        QTest::newRow("non-ASCII") << "/storage/ü.png" << base + "/storage/%C3%BC.png";
        // A name escaped in Latin-1 is not UTF-8: its bytes stay as written, or it names another file.
        QTest::newRow("escape that is not UTF-8 kept") << "https://h.test/caf%E9.png"
                                                       << "https://h.test/caf%E9.png";
        QTest::newRow("escape that is not UTF-8, escaped twice") << "https://h.test/caf%25E9.png"
                                                                 << "https://h.test/caf%25E9.png";
        QTest::newRow("port kept, user and fragment dropped, query untouched")
            << "http://u:p@cdn.test:8443/a/b.png?x=1&y=a%20b#top"
            << "http://cdn.test:8443/a/b.png?x=1&y=a%20b";
        QTest::newRow("no host: as built") << "http:///x.png"
                                           << "http:///x.png";
        QTest::newRow("javascript stays a path on the service")
            << "javascript:alert(1)" << base + "/storage/javascript%3Aalert(1)";
        QTest::newRow("file URL stays a path on the service")
            << "file:///etc/passwd" << base + "/storage/file%3A///etc/passwd";
    }
    void normalize() {
        QFETCH(QString, text);
        QTEST(normalizeMediaUrl(text), "url");
    }

    void localBytes_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray binary("\x89PNG\r\n\x1a\n\x00\xff", 10);
        QTest::newRow("bytes kept as text") << localBytesValue(binary) << true << binary;
        QTest::newRow("list of integers")
            << QJsonValue(QJsonArray{137, 80, 0, 255}) << true << QByteArray("\x89P\x00\xff", 4);
        QTest::newRow("integer out of range") << QJsonValue(QJsonArray{1, 256}) << false << QByteArray();
        QTest::newRow("fraction") << QJsonValue(QJsonArray{1.5}) << false << QByteArray();
        QTest::newRow("text beyond Latin-1")
            << QJsonValue(QStringLiteral("ab\u20ac")) << false << QByteArray();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false << QByteArray();
        QTest::newRow("number") << QJsonValue(3) << false << QByteArray();
    }
    void localBytes() {
        QFETCH(QJsonValue, value);
        QFETCH(bool, present);
        const auto bytes = localBytesOf(value);
        QCOMPARE(bytes.has_value(), present);
        if (present)
            QTEST(*bytes, "bytes");
    }

    // Only web addresses reach the system opener; a visitor's file or custom-scheme address
    // must not open anything on the agent's machine.
    void openExternalSchemes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://shop.test/order/17" << true;
        QTest::newRow("http in capitals") << "HTTP://shop.test/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("local path") << "/Applications/Calculator.app" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "smb://server/share" << false;
        QTest::newRow("mailto") << "mailto:a@b.test" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openExternalSchemes() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        OpenerRecorder recorder;
        const QStringList schemes{"http", "https", "file", "javascript", "smb", "mailto"};
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        QCOMPARE(openExternal(url), opened);
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(recorder.opened.size(), opened ? 1 : 0);
    }
};

QTEST_MAIN(ChatImagesTest)
#include "chat_images_test.moc"
