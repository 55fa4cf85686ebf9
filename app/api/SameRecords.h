#pragma once

// Telling, cheaply, which records of a new list are the very records of the last one. The
// request layer gives each record it reads a key, and hands out a record it read before with the
// key it had, so in a poll of ten thousand conversations where one changed, every other record
// carries a key seen before; whoever derives something from each record can keep what it derived
// and look again only at the few that are new.

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QtGlobal>
#include <algorithm>

namespace tamsorel::records {

// What tells a record apart: equal keys are records with equal content. 0 is an element that is
// not a record.
using Key = quint64;

// A key no record has had before, for a record the request layer has just read.
Key newKey();

// Whether two lists have the same content. A list handed out again is the same shared list,
// which Qt compares without walking it; two other lists mostly differ in their size or at one
// end, which is looked at before the elements in between.
bool isSameList(const QJsonArray& a, const QJsonArray& b);

// The key of each element of `list`. For the conversation list the request layer read last,
// these are the keys it remembered; any other list is walked element by element and each record
// is keyed by its content.
QList<Key> keysOf(const QJsonArray& list);

// Remembers the keys of `list`, the one list whose keys are remembered: the request layer works
// them out from the list before and the few steps between the two, and everyone who looks at
// each record of a poll's list then takes them from here instead of walking ten thousand
// elements. Safe on any thread.
void rememberKeys(const QJsonArray& list, const QList<Key>& keys);

// Where a record of the next list was in the last one, by its key. Lists mostly keep their
// order, with a few records added, removed or moved to the top, so it is looked for where the
// one before it was found (and one place either side). The few that are not there are looked
// for in the whole last list, one comparison per element; only when there are many is it
// indexed.
class Finder {
public:
    explicit Finder(const QList<Key>& keys)
        : keys(keys) {}

    // Where the last list had the next list's element `i`, or -1.
    qsizetype find(qsizetype i, Key key) {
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

    const QList<Key>& keys;
    qsizetype shift = 0;
    int misses = 0;
    bool indexed = false;
    QHash<Key, qsizetype> index;
};

// One value derived from each record of the last list seen. Values of records whose keys come
// again in the next list are taken over as they are; only the others are derived again.
template <typename Value> class PerRecord {
public:
    // The value of each element of `list`, in order: remembered for a record of the last call,
    // otherwise `derive(element)`. An element that is not a record is always derived.
    template <typename Derive> const QList<Value>& update(const QJsonArray& list, Derive&& derive) {
        QList<Key> keys = keysOf(list);
        // The same records again (mostly the very same remembered keys, compared at once).
        if (lastAllRecords && keys == lastKeys)
            return lastValues;
        QList<Value> values;
        values.reserve(list.size());
        Finder finder(lastKeys);
        bool allRecords = true;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const qsizetype j = keys.at(i) ? finder.find(i, keys.at(i)) : -1;
            allRecords = allRecords && keys.at(i);
            values.append(j >= 0 ? lastValues.at(j) : derive(list.at(i)));
        }
        lastKeys = std::move(keys);
        lastValues = std::move(values);
        lastAllRecords = allRecords;
        return lastValues;
    }

    // Forgets the last list: every element of the next one is derived.
    void clear() { *this = PerRecord(); }

private:
    QList<Key> lastKeys;
    QList<Value> lastValues;
    bool lastAllRecords = false;
};

} // namespace tamsorel::records
