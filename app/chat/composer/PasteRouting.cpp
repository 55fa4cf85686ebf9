/*
 * Turns one paste into a single outcome. A `ClipboardSource` supplies a picture, file paths and
 * text, and `routePaste` asks for them in that order, stopping at the first that gives something
 * usable. `SystemClipboard` takes all three in its constructor, so the coroutine can suspend
 * without depending on the clipboard staying the same.
 */
#include "chat/composer/PasteRouting.h"

#include "api/Api.h"
#include "api/Errors.h"
#include "chat/ChatImages.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent>

namespace tamsorel {
namespace {

const QString kPastedPictureName = QStringLiteral("paste-image.png");
// Text at least this long is inserted even when it looks like a picture file name.
constexpr qsizetype kFileNameTextLimit = 180;

class SystemClipboard final : public ClipboardSource {
public:
    SystemClipboard() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            return;
        // Bytes that are already PNG go as they are; any other picture is encoded once.
        if (data->hasFormat(QStringLiteral("image/png")))
            png = data->data(QStringLiteral("image/png"));
        else if (data->hasImage())
            image = qvariant_cast<QImage>(data->imageData());
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
        plain = data->text();
    }

    QCoro::Task<QByteArray> pictureBytes() override {
        // With neither PNG bytes nor an image the result is empty, which `routePaste` takes as "no
        // picture".
        if (!png.isEmpty() || image.isNull())
            co_return QByteArray(png);
        // The worker gets its own `QImage` handle, which shares the pixels instead of copying
        // them, and so never reaches into this object from another thread.
        co_return co_await QtConcurrent::run([picture = image] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return bytes;
        });
    }
    QStringList filePaths() override { return paths; }
    QString text() override { return plain; }

private:
    QByteArray png;
    QImage image;
    QStringList paths;
    QString plain;
};

} // namespace

std::shared_ptr<ClipboardSource> systemClipboard() {
    return std::make_shared<SystemClipboard>();
}

bool isPasteKey(const QKeyEvent& event) {
    return event.type() == QEvent::KeyPress && !event.isAutoRepeat() && event.key() == Qt::Key_V &&
           (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool isPastedImagePath(const QString& path) {
    return chat_images::isImageFileName(path);
}

QString pastedFileName(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Both kinds of slash separate on every system, so "C:\pics\a.png" gives "a.png". A path that
    // ends in a separator leaves an empty last piece and takes the fixed name instead.
    const QString last = path.split(separators).constLast();
    return last.isEmpty() ? kPastedPictureName : last;
}

bool insertsPastedText(const QString& text) {
    if (text.isEmpty())
        return false;
    const QString trimmed = text.trimmed();
    // Trimming serves the test only: text that passes is inserted with its outer white space
    // intact. The limit is exclusive, so a picture file name of 179 characters is held back and
    // one of 180 is inserted.
    return !(chat_images::isImageFileName(trimmed) && trimmed.size() < kFileNameTextLimit);
}

QCoro::Task<PasteOutcome> routePaste(std::shared_ptr<ClipboardSource> source) {
    // A failing source only means that the next one is tried.
    QByteArray picture;
    try {
        picture = co_await source->pictureBytes();
    } catch (...) {
    }
    if (!picture.isEmpty())
        co_return PasteOutcome{PasteOutcome::Kind::Attach,
                               PickedFile{kPastedPictureName, picture.size(), picture, std::nullopt},
                               {}};

    // Only a `MessageError` moves on to the next path. Any other failure, in listing the paths or
    // in reading a file, leaves the loop and the paste goes on to the text.
    try {
        for (const QString& path : source->filePaths()) {
            if (!isPastedImagePath(path))
                continue;
            PickedFile file;
            try {
                file = co_await Api::ensureFileBytes(PickedFile{pastedFileName(path), 0, {}, path});
            } catch (const MessageError&) {
                // An empty file: the next copied picture may have content.
                continue;
            }
            co_return PasteOutcome{PasteOutcome::Kind::Attach, file, {}};
        }
    } catch (...) {
    }

    const QString text = source->text();
    if (!insertsPastedText(text))
        co_return PasteOutcome{};
    // The text goes out unchanged; the file part stays at its defaults and has no meaning for this
    // kind.
    co_return PasteOutcome{PasteOutcome::Kind::InsertText, {}, text};
}

} // namespace tamsorel
