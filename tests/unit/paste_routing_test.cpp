// What one paste into the composer does, for each kind of clipboard content, and which keys
// count as the paste keys.
#include "chat/composer/PasteRouting.h"
#include "support/Fixtures.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// A clipboard with scripted contents; a source can be made to fail.
class ScriptedClipboard final : public ClipboardSource {
public:
    // Left empty, it stands for a clipboard without a picture, and the paste goes on to the files.
    QByteArray picture;
    bool pictureFails = false;
    QStringList paths;
    bool pathsFail = false;
    QString plain;

    // The co_return makes this a coroutine, so the throw is stored in the task and comes out where
    // the task is awaited, not at the call.
    QCoro::Task<QByteArray> pictureBytes() override {
        if (pictureFails)
            throw std::runtime_error("no picture access");
        co_return QByteArray(picture);
    }
    // A plain function, unlike pictureBytes(): its exception leaves the call itself, so
    // routePaste() meets the two failures at different points.
    QStringList filePaths() override {
        if (pathsFail)
            throw std::runtime_error("no file access");
        return paths;
    }
    QString text() override { return plain; }
};

} // namespace

// The routing rows script a clipboard, run routePaste() on it and flatten the outcome into one
// string to compare. The other two tables call the small deciding functions directly, with no
// clipboard or files. The temporary folder is shared by the rows and goes away with the test
// object.
class PasteRoutingTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The test:: prefix is needed: inside the class this member hides the fixture function of the
    // same name.
    QString writeFile(const QString& name, const QByteArray& content) {
        return test::writeFile(dir.path(), name, content);
    }

private slots:
    void routing_data() {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<bool>("pictureFails");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("pathsFail");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome"); // "attach:<name>:<bytes>", "text:<text>" or "nothing"

        const QString longName = QString(175, QLatin1Char('a')) + QStringLiteral(".png");   // 179 characters
        const QString longerName = QString(176, QLatin1Char('a')) + QStringLiteral(".png"); // 180 characters

        // shot.png exists on disk with the content "file bytes", so PNGDATA in the outcome shows
        // that the picture's own bytes were taken. The name is the fixed one, not that of the
        // file.
        QTest::newRow("screenshot wins over files and text")
            << QByteArray("PNGDATA") << false << QStringList{"shot.png"} << false << "hello"
            << "attach:paste-image.png:PNGDATA";
        // The clipboard text repeats the file name, as the expected outcome must come from the
        // file and not the text. The upper-case extension counts as an image too.
        QTest::newRow("copied image file by its own name")
            << QByteArray() << false << QStringList{"photo.JPG"} << false << "photo.JPG"
            << "attach:photo.JPG:jpeg bytes";
        QTest::newRow("picture source fails: the files are tried")
            << QByteArray() << true << QStringList{"photo.JPG"} << false << ""
            << "attach:photo.JPG:jpeg bytes";
        // A file that is no image is passed over without an error, and its name is ordinary text
        // because it does not end like an image.
        QTest::newRow("copied PDF: the text is inserted")
            << QByteArray() << false << QStringList{"report.pdf"} << false << "report.pdf"
            << "text:report.pdf";
        // An empty file only loses its own turn; the loop goes on to photo.JPG.
        QTest::newRow("empty image file is skipped for the next one")
            << QByteArray() << false << QStringList{"empty.png", "photo.JPG"} << false << ""
            << "attach:photo.JPG:jpeg bytes";
        // missing.png is never written, so reading it fails. Unlike the empty file, this gives up
        // the whole list: photo.JPG is readable but not tried.
        QTest::newRow("unreadable file ends the files, text follows")
            << QByteArray() << false << QStringList{"missing.png", "photo.JPG"} << false << "typed"
            << "text:typed";
        QTest::newRow("file list fails: text follows")
            << QByteArray() << false << QStringList{} << true << "typed"
            << "text:typed";
        // The surrounding spaces do not hide the image name here, although text that is inserted
        // keeps its spaces.
        QTest::newRow("image file name as text is not inserted")
            << QByteArray() << false << QStringList{} << false << "  photo.JPG "
            << "nothing";
        QTest::newRow("image name text of 179 characters is not inserted")
            << QByteArray() << false << QStringList{} << false << longName << "nothing";
        // One character more than the row before: 176 letters plus the 4 of ".png" make 180, the
        // first length that counts as text rather than a file name.
        QTest::newRow("image name text of 180 characters is inserted")
            << QByteArray() << false << QStringList{} << false << longerName << "text:" + longerName;
        QTest::newRow("text is inserted untrimmed")
            << QByteArray() << false << QStringList{} << false << " hi "
            << "text: hi ";
        QTest::newRow("empty clipboard") << QByteArray() << false << QStringList{} << false << ""
                                         << "nothing";
    }
    void routing() {
        QFETCH(QByteArray, picture);
        QFETCH(bool, pictureFails);
        QFETCH(QStringList, files);
        QFETCH(bool, pathsFail);
        QFETCH(QString, text);
        QFETCH(QString, outcome);

        // The files are written again for each row, under the names the rows use.
        writeFile(QStringLiteral("photo.JPG"), "jpeg bytes");
        writeFile(QStringLiteral("report.pdf"), "%PDF");
        writeFile(QStringLiteral("empty.png"), {});
        writeFile(QStringLiteral("shot.png"), "file bytes");
        auto clipboard = std::make_shared<ScriptedClipboard>();
        clipboard->picture = picture;
        clipboard->pictureFails = pictureFails;
        // The rows hold bare names; the full path in the temporary folder is what the clipboard
        // hands out.
        for (const QString& file : files)
            clipboard->paths << dir.filePath(file);
        clipboard->pathsFail = pathsFail;
        clipboard->plain = text;

        const PasteOutcome result = await(routePaste(clipboard));
        // This stays as it is for an outcome that is neither an attachment nor text, which is what
        // the "nothing" rows expect.
        QString shown = QStringLiteral("nothing");
        if (result.kind == PasteOutcome::Kind::Attach) {
            shown =
                QStringLiteral("attach:%1:%2").arg(result.file.name, QString::fromUtf8(result.file.bytes));
            QCOMPARE(result.file.size, result.file.bytes.size());
            // A pasted picture has no path; a copied file keeps its own.
            QCOMPARE(result.file.path.has_value(), picture.isEmpty());
        } else if (result.kind == PasteOutcome::Kind::InsertText) {
            shown = QStringLiteral("text:") + result.text;
        }
        QCOMPARE(shown, outcome);
    }

    void fileNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("name");
        QTest::newRow("unix path") << "/home/me/Shot 1.PNG" << true << "Shot 1.PNG";
        // Backslashes separate folders on every platform, not only on Windows.
        QTest::newRow("windows path") << "C:\\Users\\me\\cat.webp" << true << "cat.webp";
        // The image check looks past the "?x=1", but the name keeps it.
        QTest::newRow("query part allowed") << "/tmp/a.jpeg?x=1" << true << "a.jpeg?x=1";
        QTest::newRow("heic") << "/tmp/IMG_1.HEIC" << true << "IMG_1.HEIC";
        // The name is worked out even for a path that is refused: the two functions do not depend
        // on each other.
        QTest::newRow("pdf is not attached") << "/tmp/a.pdf" << false << "a.pdf";
        // Nothing follows the last slash, so the name falls back to the one a pasted picture gets,
        // and the path does not count as an image.
        QTest::newRow("trailing separator names the paste") << "/tmp/x.png/" << false << "paste-image.png";
    }
    void fileNames() {
        QFETCH(QString, path);
        QFETCH(bool, attached);
        QFETCH(QString, name);
        QCOMPARE(isPastedImagePath(path), attached);
        QCOMPARE(pastedFileName(path), name);
    }

    void pasteKeys_data() {
        // The enums travel through the table as ints, and pasteKeys() casts them back.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("paste");
        // On macOS Qt reports Command as Control and Control as Meta: both count everywhere.
        QTest::newRow("Ctrl+V (Command+V on macOS)")
            << int(QEvent::KeyPress) << int(Qt::Key_V) << int(Qt::ControlModifier) << false << true;
        QTest::newRow("Meta+V (Control+V on macOS)")
            << int(QEvent::KeyPress) << int(Qt::Key_V) << int(Qt::MetaModifier) << false << true;
        QTest::newRow("with Shift too") << int(QEvent::KeyPress) << int(Qt::Key_V)
                                        << int(Qt::ControlModifier | Qt::ShiftModifier) << false << true;
        QTest::newRow("plain V types")
            << int(QEvent::KeyPress) << int(Qt::Key_V) << int(Qt::NoModifier) << false << false;
        // If the release counted as well, one keystroke would be two pastes.
        QTest::newRow("key release") << int(QEvent::KeyRelease) << int(Qt::Key_V) << int(Qt::ControlModifier)
                                     << false << false;
        // The same key and modifiers as the first row; only the repeat flag makes it no paste, so
        // holding the keys down does not paste again and again.
        QTest::newRow("auto-repeat") << int(QEvent::KeyPress) << int(Qt::Key_V) << int(Qt::ControlModifier)
                                     << true << false;
        QTest::newRow("Ctrl+C") << int(QEvent::KeyPress) << int(Qt::Key_C) << int(Qt::ControlModifier)
                                << false << false;
    }
    void pasteKeys() {
        QFETCH(int, type);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, paste);
        // The event is built by hand and passed straight to the function, so no window or focus is
        // involved. The empty string is the text the key would type.
        const QKeyEvent event(static_cast<QEvent::Type>(type), key, Qt::KeyboardModifiers(modifiers),
                              QString(), autoRepeat);
        QCOMPARE(isPasteKey(event), paste);
    }
};

// Key events are only constructed here, never delivered to a widget, so an application object
// without a GUI is enough.
QTEST_GUILESS_MAIN(PasteRoutingTest)
#include "paste_routing_test.moc"
