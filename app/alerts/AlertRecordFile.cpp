#include "alerts/AlertRecordFile.h"

#include "api/Records.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <optional>

namespace tamsorel {
namespace {

// Walks the members of the stored object one by one, so that the order of the records survives
// and a text cut off in the middle still gives the members before the cut.
class MemberReader {
public:
    explicit MemberReader(const QByteArray& text)
        : text(text) {}

    bool open() {
        skipSpace();
        return take('{');
    }

    // The next member's name and value text; absent at the end or at a fault.
    std::optional<std::pair<QString, QByteArray>> next() {
        skipSpace();
        if (!first && !take(','))
            return std::nullopt;
        first = false;
        skipSpace();
        const qsizetype nameStart = at;
        if (!skipString())
            return std::nullopt;
        const QJsonDocument name = QJsonDocument::fromJson('[' + text.mid(nameStart, at - nameStart) + ']');
        if (!name.isArray() || !name.array().at(0).isString())
            return std::nullopt;
        skipSpace();
        if (!take(':'))
            return std::nullopt;
        skipSpace();
        const qsizetype valueStart = at;
        if (!skipValue())
            return std::nullopt;
        return std::pair{name.array().at(0).toString(), text.mid(valueStart, at - valueStart)};
    }

private:
    void skipSpace() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    }

    bool take(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    bool skipString() {
        if (!take('"'))
            return false;
        while (at < text.size()) {
            const char c = text[at++];
            if (c == '\\')
                ++at;
            else if (c == '"')
                return at <= text.size();
        }
        return false;
    }

    // Any JSON value, by its brackets and strings; its content is checked by the JSON reader.
    bool skipValue() {
        int depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                if (!skipString())
                    return false;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++at;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return true;
                --depth;
                ++at;
            } else if (c == ',' && depth == 0) {
                return true;
            } else {
                ++at;
            }
            if (depth == 0 && (c == '}' || c == ']' || c == '"'))
                return true;
        }
        return false;
    }

    const QByteArray& text;
    qsizetype at = 0;
    bool first = true;
};

} // namespace

QString AlertRecordFile::defaultPath() {
    // Only the program itself (which names its organisation) keeps records on disk; a tool or a
    // test that links the library does not write into the user's data folders.
    if (QCoreApplication::organizationName().isEmpty())
        return {};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a data folder the records live in memory only.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + kFileName;
}

AlertRecordFile::AlertRecordFile(QString path)
    : filePath(std::move(path)) {}

QList<std::pair<qint64, ConvTone>> AlertRecordFile::parse(const QByteArray& text) {
    QList<std::pair<qint64, ConvTone>> records;
    MemberReader reader(text);
    if (!reader.open())
        return records;
    while (const auto member = reader.next()) {
        const std::optional<qint64> id = records::integerOf(QJsonValue(member->first));
        if (!id)
            continue;
        const QByteArray& value = member->second;
        if (!value.startsWith('{'))
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(value, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            break;
        const std::optional<ConvTone> tone = ConvTone::fromJson(document.object());
        if (!tone)
            break;
        records.append({*id, *tone});
    }
    return records;
}

namespace {

// A journal line over what is stored already. The lines are written in order, but the journal may
// still hold lines the file took in when a fold stopped between its two steps: what a record says
// was seen or announced never goes back, so an older line cannot undo a newer record.
ConvTone laterOf(const ConvTone& stored, const ConvTone& line) {
    ConvTone merged = line;
    merged.count = std::max(stored.count, line.count);
    merged.lastVisitorMsgId = std::max(stored.lastVisitorMsgId, line.lastVisitorMsgId);
    merged.newPlayed = stored.newPlayed || line.newPlayed;
    merged.incomingPlayed = stored.incomingPlayed || line.incomingPlayed;
    return merged;
}

void applyJournal(QList<std::pair<qint64, ConvTone>>& records, const QByteArray& journal) {
    if (journal.isEmpty())
        return;
    QHash<qint64, qsizetype> where;
    where.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        where.insert(records.at(i).first, i);
    for (const QByteArray& line : journal.split('\n')) {
        // A line cut off by a kill gives nothing.
        for (const auto& [id, tone] : AlertRecordFile::parse(line)) {
            const auto at = where.constFind(id);
            if (at == where.cend()) {
                where.insert(id, records.size());
                records.append({id, tone});
            } else {
                records[*at].second = laterOf(records.at(*at).second, tone);
            }
        }
    }
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

AlertRecordFile::Loaded AlertRecordFile::load() const {
    Loaded loaded;
    try {
        QFile file(filePath);
        const bool journal = !filePath.isEmpty() && QFile::exists(journalPath());
        if (!filePath.isEmpty() && (file.exists() || journal)) {
            if (file.open(QIODevice::ReadOnly))
                loaded.records = parse(file.readAll());
            if (journal)
                applyJournal(loaded.records, readAll(journalPath()));
            // A copy left behind by a move that stopped half-way.
            if (Platform::preferences().contains(kStoredKey))
                forgetPreferencesCopy();
            return loaded;
        }
        Preferences& preferences = Platform::preferences();
        std::optional<QString> stored = preferences.text(kStoredKey);
        if (!preferences.contains(kStoredKey))
            stored = preferences.text(kOlderKey);
        if (stored) {
            loaded.records = parse(stored->toUtf8());
            loaded.fromPreferences = true;
        }
    } catch (...) {
        // Whatever the store says, the engine starts; records read so far stay.
    }
    return loaded;
}

bool AlertRecordFile::save(const QByteArray& json) const {
    if (filePath.isEmpty() || !QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(json) != json.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool AlertRecordFile::append(const QList<std::pair<qint64, ConvTone>>& records) const {
    if (filePath.isEmpty() || records.isEmpty() || !QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    QByteArray lines;
    lines.reserve(records.size() * 128);
    for (const auto& [id, tone] : records) {
        lines += "{\"";
        lines += QByteArray::number(id);
        lines += "\":";
        tone.appendJson(lines);
        lines += "}\n";
    }
    QFile journal(journalPath());
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // One write for all lines; once the system has it, a kill of the program cannot lose it.
    const bool written = journal.write(lines) == lines.size() && journal.flush();
    journal.close();
    return written;
}

bool AlertRecordFile::fold(const QByteArray& json) const {
    if (!save(json))
        return false;
    QFile::remove(journalPath());
    return true;
}

void AlertRecordFile::forgetPreferencesCopy() const {
    try {
        Platform::preferences().remove(kStoredKey);
    } catch (...) {
    }
}

} // namespace tamsorel
