#pragma once

// Inside the request layer only: the entity tags of the reads that poll. The service may tag an
// answer; the next poll of the same address names that tag, and a service that has nothing new
// says so in a 304 without a body, which stands for the answer read last time.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace tamsorel::conditional {

// Whether `path` is one of the reads that poll: the counters, a conversation list and a
// conversation's messages. Other reads come once and are never conditional.
bool isPolled(const QString& path);

// Whether `tag` is an entity tag that may be sent back as it came: `"…"` or, weak, `W/"…"`,
// with the characters a tag may hold and no longer than a tag needs to be.
bool isEntityTag(const QByteArray& tag);

// The last tagged answer of each polled address, newest first, for a few addresses: the
// counters, the list of the filter shown and the open conversation, and one more to switch
// back to. Only on the window's thread.
class Tags {
public:
    static constexpr int kEntries = 4;
    static constexpr qsizetype kLongestTag = 1024;

    struct Entry {
        QByteArray tag;
        QJsonObject answer;
    };

    std::optional<Entry> find(const QString& url) const;
    void remember(const QString& url, QByteArray tag, QJsonObject answer);
    void forget(const QString& url);
    // Every tag and answer goes: they were the signed-in agent's. An answer to a request that
    // left before is not remembered either (see `generation`).
    void forgetAll() {
        entries.clear();
        ++forgotten;
    }
    // Moves with every `forgetAll`.
    quint64 generation() const { return forgotten; }

private:
    QList<std::pair<QString, Entry>> entries;
    quint64 forgotten = 0;
};

Tags& tags();

} // namespace tamsorel::conditional
