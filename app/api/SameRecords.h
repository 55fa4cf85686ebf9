#pragma once

// Telling, cheaply, which records of a new list are the very objects of the last one. The
// request layer hands out a record it read before as that same shared object, so in a poll of
// ten thousand conversations where one changed, every other record is an object seen before;
// whoever derives something from each record can keep what it derived and look again only at
// the few that are new.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tamsorel::records {

// Whether two JSON values of one kind are one shared object. A QJsonObject or QJsonArray is
// nothing but its pointer to the shared storage, which is compared here without walking the
// content.
template <typename Json> bool isSameObject(const Json& a, const Json& b) {
    static_assert(sizeof(Json) == sizeof(void*) && std::is_standard_layout_v<Json>);
    return std::memcmp(&a, &b, sizeof(Json)) == 0;
}

// What tells an element of a list apart as an object: its storage for a record, null for an
// element that is not one. Equal keys in two lists are one shared record.
inline const void* keyOf(const QJsonValue& element) {
    const void* key = nullptr;
    if (element.isObject()) {
        const QJsonObject object = element.toObject();
        std::memcpy(&key, &object, sizeof(key));
    }
    return key;
}

// The key of each element of `list`. For the conversation list the request layer read last,
// these are the keys it remembered; any other list is walked element by element.
QList<const void*> keysOf(const QJsonArray& list);

// Remembers the keys of `list`, the one list whose keys are remembered: the request layer works
// them out from the list before and the few steps between the two, and everyone who looks at
// each record of a poll's list then takes them from here instead of walking ten thousand
// elements. Safe on any thread.
void rememberKeys(const QJsonArray& list, const QList<const void*>& keys);

// Where a record of the next list was in the last one, by its key. Lists mostly keep their
// order, with a few records added, removed or moved to the top, so it is looked for where the
// one before it was found (and one place either side). The few that are not there are looked
// for in the whole last list, one pointer comparison per element; only when there are many is
// it indexed.
class Finder {
public:
    explicit Finder(const QList<const void*>& keys)
        : keys(keys) {}

    // Where the last list had the next list's element `i`, or -1.
    qsizetype find(qsizetype i, const void* key) {
        const qsizetype near = expected(i);
        for (const qsizetype j : {near, near + 1, near - 1}) {
            if (j >= 0 && j < keys.size() && keys.at(j) == key)
                return found(i, j);
        }
        if (!indexed && ++misses <= kScansBeforeIndex) {
            const auto at = std::find(keys.cbegin(), keys.cend(), key);
            return at == keys.cend() ? -1 : found(i, at - keys.cbegin());
        }
        if (!indexed) {
            index.reserve(keys.size());
            for (qsizetype j = 0; j < keys.size(); ++j) {
                if (keys.at(j))
                    index.insert(keys.at(j), j);
            }
            indexed = true;
        }
        const auto at = index.constFind(key);
        return at == index.constEnd() ? -1 : found(i, *at);
    }

    // Where the last list's counterpart of element `i` is expected: the place after the one
    // where the element before it was found.
    qsizetype expected(qsizetype i) const { return i + shift; }

    // Element `i` was found at `j` by other means: the next are looked for after it.
    qsizetype found(qsizetype i, qsizetype j) {
        shift = j - i;
        return j;
    }

private:
    static constexpr int kScansBeforeIndex = 8;

    const QList<const void*>& keys;
    qsizetype shift = 0;
    int misses = 0;
    bool indexed = false;
    QHash<const void*, qsizetype> index;
};

// One value derived from each record object of the last list seen. Values of records that are
// the same objects in the next list are taken over as they are; only the others are derived
// again. The last list is kept alive, so that no other record can take one of its objects'
// places in memory while it is remembered.
template <typename Value> class PerRecord {
public:
    // The value of each element of `list`, in order: remembered for an object of the last call,
    // otherwise `derive(element)`. An element that is not an object is always derived.
    template <typename Derive> const QList<Value>& update(const QJsonArray& list, Derive&& derive) {
        if (isSameObject(list, lastList))
            return lastValues;
        QList<const void*> keys = keysOf(list);
        QList<Value> values;
        values.reserve(list.size());
        Finder finder(lastKeys);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const qsizetype j = keys.at(i) ? finder.find(i, keys.at(i)) : -1;
            values.append(j >= 0 ? lastValues.at(j) : derive(list.at(i)));
        }
        lastList = list;
        lastKeys = std::move(keys);
        lastValues = std::move(values);
        return lastValues;
    }

    // Forgets the last list: every element of the next one is derived.
    void clear() { *this = PerRecord(); }

private:
    QJsonArray lastList;
    QList<const void*> lastKeys;
    QList<Value> lastValues;
};

} // namespace tamsorel::records
