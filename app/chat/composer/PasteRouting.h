#pragma once

#include "api/PickedFile.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>

class QKeyEvent;

namespace tamsorel {

// What the clipboard offers to one paste into the composer.
class ClipboardSource {
public:
    virtual ~ClipboardSource() = default;
    // The picture on the clipboard as encoded bytes; empty when there is none. May raise.
    virtual QCoro::Task<QByteArray> pictureBytes() = 0;
    // Paths of the files copied to the clipboard, in order. May raise.
    virtual QStringList filePaths() = 0;
    // The clipboard's plain text; empty when there is none.
    virtual QString text() = 0;
};

// The system clipboard as it is at the moment of the paste. Its contents are taken at once, on
// the UI thread as the toolkit requires; turning a large picture into bytes then runs on a
// worker thread so that the window stays responsive.
std::shared_ptr<ClipboardSource> systemClipboard();

// The one result of a paste: a file to attach, text to insert at the selection, or nothing.
struct PasteOutcome {
    enum class Kind { Nothing, Attach, InsertText };
    Kind kind = Kind::Nothing;
    PickedFile file;
    QString text;
};

// A press (not a release, not an auto-repeat) of V with Command or Control held. Qt reports
// Command as the Control modifier and Control as the Meta modifier on macOS, and Control as
// Control elsewhere, so either modifier counts on every system.
bool isPasteKey(const QKeyEvent& event);

// A copied file that a paste attaches: a picture by its extension (a query part is allowed).
bool isPastedImagePath(const QString& path);
// The name a pasted file is attached under: the last piece of its path.
QString pastedFileName(const QString& path);
// Whether pasted text goes into the field: not when it is just a short picture file name.
bool insertsPastedText(const QString& text);

// Decides what one paste does, in order of preference: the clipboard's picture, else the first
// copied picture file with content (read off the UI thread), else the text.
QCoro::Task<PasteOutcome> routePaste(std::shared_ptr<ClipboardSource> source);

} // namespace tamsorel
