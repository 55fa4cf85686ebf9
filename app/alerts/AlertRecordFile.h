#pragma once

#include "alerts/ConvTone.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace tamsorel {

// Where the alert engine's records live between runs: a file of their own in the application
// data folder, replaced atomically on every write. They grow with every conversation ever seen
// and are never pruned, so they stay out of the preferences: a large preferences domain makes
// every later preferences write fail on macOS, the token and the switches included.
class AlertRecordFile {
public:
    // Where earlier versions kept the records, in the preferences; moved to the file once.
    static inline const QString kStoredKey = QStringLiteral("agent_sound_announced_v5");
    static inline const QString kOlderKey = QStringLiteral("agent_sound_announced_v4");
    static inline const QString kFileName = QStringLiteral("agent_sound_announced_v5.json");

    // The file in the application data folder.
    static QString defaultPath();

    explicit AlertRecordFile(QString path);

    struct Loaded {
        QList<std::pair<qint64, ConvTone>> records;
        // The records came from the preferences and are not in the file yet.
        bool fromPreferences = false;
    };
    // The stored records in their stored order; never raises. An unreadable or cut-off text
    // gives the records read before the fault.
    Loaded load() const;
    // Replaces the file's content; false when it could not be written.
    bool save(const QByteArray& json) const;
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
