#pragma once

#include "alerts/ConvTone.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace tamsorel {

// Where the alert engine's records live between runs: a file of their own in the application
// data folder, and beside it a journal. Every change is appended to the journal as one line at
// once, so that whatever was alerted is on disk before its sound starts and neither a crash nor
// a kill can replay it; from time to time the journal is folded into the file, which is then
// replaced atomically. The records are many, so they stay out of the preferences: a large
// preferences domain makes every later preferences write fail on macOS, the token and the
// switches included. The methods touch only the files, so a writer thread may call them.
class AlertRecordFile {
public:
    // Where earlier versions kept the records, in the preferences; moved to the file once.
    static inline const QString kStoredKey = QStringLiteral("agent_sound_announced_v5");
    static inline const QString kOlderKey = QStringLiteral("agent_sound_announced_v4");
    static inline const QString kFileName = QStringLiteral("agent_sound_announced_v5.json");
    // Appended to the file's path: the journal.
    static inline const QString kJournalSuffix = QStringLiteral(".journal");

    // The file in the application data folder.
    static QString defaultPath();

    explicit AlertRecordFile(QString path);

    struct Loaded {
        QList<std::pair<qint64, ConvTone>> records;
        // The records came from the preferences and are not in the file yet.
        bool fromPreferences = false;
    };
    // The stored records in their stored order, the journal's lines applied; never raises. An
    // unreadable or cut-off text gives the records read before the fault.
    Loaded load() const;
    // Replaces the file's content; false when it could not be written.
    bool save(const QByteArray& json) const;
    // Appends the records to the journal, one line each, handed to the system before it returns;
    // false when they could not be written.
    bool append(const QList<std::pair<qint64, ConvTone>>& records) const;
    // Replaces the file's content with all records (which include every journal line written so
    // far), then empties the journal.
    bool fold(const QByteArray& json) const;
    QString journalPath() const { return filePath.isEmpty() ? QString() : filePath + kJournalSuffix; }
    // Removes the preferences copy once the file holds the records; the older key stays, as
    // earlier versions expect to find it.
    void forgetPreferencesCopy() const;

    // The records of a stored text, in order, up to the first fault.
    static QList<std::pair<qint64, ConvTone>> parse(const QByteArray& text);

    const QString& path() const { return filePath; }

private:
    QString filePath;
};

} // namespace tamsorel
