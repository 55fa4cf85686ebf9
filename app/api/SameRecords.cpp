#include "api/SameRecords.h"

#include <mutex>

namespace tamsorel::records {
namespace {

struct RememberedKeys {
    std::mutex mutex;
    // Kept alive, so that no other list can take its place in memory while it is remembered.
    QJsonArray list;
    QList<const void*> keys;
};

RememberedKeys& remembered() {
    static RememberedKeys keys;
    return keys;
}

} // namespace

QList<const void*> keysOf(const QJsonArray& list) {
    {
        RememberedKeys& last = remembered();
        const std::lock_guard lock(last.mutex);
        if (isSameObject(list, last.list) && last.keys.size() == list.size())
            return last.keys;
    }
    QList<const void*> keys;
    keys.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keys.append(keyOf(list.at(i)));
    return keys;
}

void rememberKeys(const QJsonArray& list, const QList<const void*>& keys) {
    QJsonArray previous;
    RememberedKeys& last = remembered();
    const std::lock_guard lock(last.mutex);
    previous = std::exchange(last.list, list);
    last.keys = keys;
}

} // namespace tamsorel::records
