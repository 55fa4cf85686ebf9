#pragma once

// Inside the request layer only: the answers it remembers, so that a poll that brings the same
// bytes again is answered with the very same objects.

#include "api/HttpResponse.h"
#include "api/ListDecode.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <mutex>
#include <optional>
#include <utility>

namespace tamsorel::memos {

// The last few large answers that decoded to an object, other than conversation lists (those
// are remembered record by record, below). Polls bring the same answer again and again; an
// identical body is answered with the very same (shared) object, so a poll that brings nothing
// new costs a comparison of bytes, and later comparisons of the result are cheap too.
class DecodeMemo {
public:
    static constexpr qsizetype kMinBody = 4096;
    static constexpr int kEntries = 4;

    std::optional<QJsonObject> find(const HttpResponse& response) const {
        for (const Entry& entry : entries) {
            if (entry.body.size() == response.body.size() && entry.contentType == response.contentType &&
                entry.contentEncoding == response.contentEncoding && entry.body == response.body)
                return entry.object;
        }
        return std::nullopt;
    }

    void remember(const HttpResponse& response, const QJsonObject& object) {
        if (entries.size() == kEntries)
            entries.removeFirst();
        entries.append(Entry{response.body, response.contentType, response.contentEncoding, object});
    }

private:
    struct Entry {
        QByteArray body; // as it came, packed or not
        QByteArray contentType;
        QByteArray contentEncoding;
        QJsonObject object;
    };
    QList<Entry> entries;
};

DecodeMemo& decodeMemo();

// The records of the last conversation list, by the bytes each came from. A list where one
// conversation changed is a new body, but all other records are read from memory, so that
// they are the very same (shared) objects as before, everywhere they are kept. Read and
// replaced from any thread.
class RecordMemoHolder {
public:
    listdecode::RecordMemo get() const {
        const std::lock_guard lock(mutex);
        return memo;
    }
    void set(listdecode::RecordMemo next) {
        listdecode::RecordMemo previous;
        {
            const std::lock_guard lock(mutex);
            previous = std::exchange(memo, std::move(next));
            stillPolls = 0;
            // The last list's bytes, to unpack the next list into once nobody reads them.
            if (!previous.body.isSharedWith(memo.body))
                spare = std::exchange(previous.body, {});
        }
        // `previous` goes here, outside the lock.
    }
    QByteArray takeSpare() {
        const std::lock_guard lock(mutex);
        return std::exchange(spare, {});
    }

    // The last list came again. True exactly once after it has kept still for `kQuietPolls` in
    // a row: the buffer kept for the next change is given up then, so that a list that keeps
    // still for hours does not hold on to it.
    bool keptStill() {
        QByteArray dropped;
        const std::lock_guard lock(mutex);
        if (++stillPolls != kQuietPolls)
            return false;
        dropped = std::exchange(spare, {});
        return true;
    }

private:
    static constexpr int kQuietPolls = 10;

    mutable std::mutex mutex;
    listdecode::RecordMemo memo;
    QByteArray spare;
    int stillPolls = 0;
};

RecordMemoHolder& recordMemo();

// A 304 brought back `answer`: when it is the last conversation list, it kept still, as when its
// bytes come again.
void listKeptStill(const QJsonObject& answer);

} // namespace tamsorel::memos
