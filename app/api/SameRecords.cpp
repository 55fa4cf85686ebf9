#include "api/SameRecords.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>
#include <atomic>
#include <mutex>

namespace tamsorel::records {
namespace {

// Keys of records the request layer read are counted up with the top bit set; keys worked out
// from content have it clear, so that the two kinds never meet.
constexpr Key kReadKeyBit = Key(1) << 63;

struct RememberedKeys {
    std::mutex mutex;
    QJsonArray list;
    QList<Key> keys;
};

RememberedKeys& remembered() {
    static RememberedKeys keys;
    return keys;
}

// The key of a record that the request layer did not key: its content, hashed. Only lists made
// elsewhere (never a poll's list) are keyed this way.
Key contentKeyOf(const QJsonValue& element) {
    if (!element.isObject())
        return 0;
    const QByteArray bytes = QCborValue(QCborMap::fromJsonObject(element.toObject())).toCbor();
    const Key hash = static_cast<Key>(qHash(bytes, 0)) & ~kReadKeyBit;
    return hash ? hash : 1;
}

} // namespace

Key newKey() {
    static std::atomic<Key> last{0};
    return kReadKeyBit | ++last;
}

bool isSameList(const QJsonArray& a, const QJsonArray& b) {
    if (a.size() != b.size())
        return false;
    if (a.isEmpty())
        return true;
    return a.first() == b.first() && a.last() == b.last() && a == b;
}

QList<Key> keysOf(const QJsonArray& list) {
    {
        RememberedKeys& last = remembered();
        const std::lock_guard lock(last.mutex);
        if (last.keys.size() == list.size() && isSameList(list, last.list))
            return last.keys;
    }
    QList<Key> keys;
    keys.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keys.append(contentKeyOf(list.at(i)));
    return keys;
}

void rememberKeys(const QJsonArray& list, const QList<Key>& keys) {
    QJsonArray previous;
    RememberedKeys& last = remembered();
    const std::lock_guard lock(last.mutex);
    // The list before is let go outside the lock.
    previous = std::exchange(last.list, list);
    last.keys = keys;
}

} // namespace tamsorel::records
