#include "api/ListDecode.h"

#include "api/SameRecords.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <simdjson.h>
#include <string_view>

namespace tamsorel::listdecode {
namespace {

constexpr std::string_view kListKey = "conversations";
// More steps than this from the last list to the new one, and the new one is built anew.
constexpr qsizetype kMaxEdits = 32;

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the list is in the body and where each of its elements is.
struct Layout {
    qsizetype begin = 0; // the opening bracket
    qsizetype end = 0;   // just after the closing bracket
    QList<Span> elements;
};

// Finds the elements without decoding them. The structural reader is many times faster than
// any reader that builds values; what it lets through is still read by Qt's own reader below,
// so the two never disagree on what the answer holds.
std::optional<Layout> layoutOf(const QByteArray& utf8) {
    // Kept per thread: its buffers are sized by the largest answer and reused for the next.
    thread_local simdjson::ondemand::parser parser;
    const auto size = static_cast<std::size_t>(utf8.size());
    // The reader loads whole blocks past the end of its input: the body brings that room along
    // when the request layer read it; anything else is copied into a buffer that has it.
    simdjson::padded_string copy;
    const char* base = utf8.constData();
    if (static_cast<std::size_t>(utf8.capacity() - utf8.size()) <= simdjson::SIMDJSON_PADDING) {
        copy = simdjson::padded_string(utf8.constData(), size);
        base = copy.data();
    }
    const simdjson::padded_string_view input(base, size, size + simdjson::SIMDJSON_PADDING);
    // A list grows by a few bytes now and then; room to spare saves setting up the buffers
    // again for each such answer.
    if (parser.capacity() < size && parser.allocate(size + size / 8) != simdjson::SUCCESS)
        return std::nullopt;

    simdjson::ondemand::document document;
    simdjson::ondemand::object top;
    if (parser.iterate(input).get(document) || document.get_object().get(top))
        return std::nullopt;
    std::optional<Layout> found;
    for (auto field : top) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return std::nullopt;
        if (key != kListKey)
            continue; // its value is stepped over by the next turn
        if (found)
            return std::nullopt; // named twice: left to the whole reader's rule
        simdjson::ondemand::value value;
        if (field.value().get(value))
            return std::nullopt;
        const std::string_view token = value.raw_json_token();
        if (token.empty() || token.front() != '[')
            return std::nullopt;
        Layout layout;
        layout.begin = token.data() - base;
        qsizetype after = layout.begin + 1;
        simdjson::ondemand::array list;
        if (value.get_array().get(list))
            return std::nullopt;
        for (auto element : list) {
            simdjson::ondemand::object record;
            std::string_view raw;
            if (element.get_object().get(record) || record.raw_json().get(raw))
                return std::nullopt;
            auto length = static_cast<qsizetype>(raw.size());
            while (length > 0 && isJsonSpace(raw[static_cast<std::size_t>(length - 1)]))
                --length;
            const qsizetype at = raw.data() - base;
            layout.elements.append(Span{at, length});
            after = at + length;
        }
        while (after < utf8.size() && isJsonSpace(base[after]))
            ++after;
        if (after >= utf8.size() || base[after] != ']')
            return std::nullopt;
        layout.end = after + 1;
        found = std::move(layout);
    }
    return found;
}

std::optional<QJsonObject> objectOf(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// One element on its own, read at the depth it has in the answer (the reader limits nesting).
std::optional<QJsonObject> recordOf(QByteArrayView raw) {
    QByteArray wrapped;
    wrapped.reserve(raw.size() + 4);
    wrapped.append("[[").append(raw).append("]]");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const QJsonValue record = document.array().at(0).toArray().at(0);
    if (!record.isObject())
        return std::nullopt;
    return record.toObject();
}

QByteArrayView viewOf(const QByteArray& body, const Span& span) {
    return QByteArrayView(body.constData() + span.at, span.size);
}

// Finds each element of a new list among the last list's by its bytes. Lists mostly keep their
// order, with a few records added, removed or moved to the top, so an element is first looked
// for where the one before it was found (and one place either side). The few that are not
// there are looked for in the whole last list, one comparison of sizes per element; only when
// there are many is the last list indexed by its elements' bytes.
class KnownElements {
public:
    explicit KnownElements(const RecordMemo& known)
        : known(known) {}

    // Where the last list had these bytes, or -1.
    qsizetype find(qsizetype i, QByteArrayView bytes) {
        const qsizetype expected = i + shift;
        for (const qsizetype j : {expected, expected - 1, expected + 1}) {
            if (j >= 0 && j < known.spans.size() && bytesAt(j) == bytes)
                return found(i, j);
        }
        if (!indexed && ++scans <= kScansBeforeIndex) {
            for (qsizetype j = 0; j < known.spans.size(); ++j) {
                if (known.spans.at(j).size == bytes.size() && bytesAt(j) == bytes)
                    return found(i, j);
            }
            return -1;
        }
        if (!indexed) {
            index.reserve(known.spans.size());
            for (qsizetype j = 0; j < known.spans.size(); ++j)
                index.insert(bytesAt(j), j);
            indexed = true;
        }
        const auto at = index.constFind(bytes);
        return at == index.constEnd() ? -1 : found(i, *at);
    }

private:
    static constexpr int kScansBeforeIndex = 8;

    QByteArrayView bytesAt(qsizetype j) const { return viewOf(known.body, known.spans.at(j)); }

    qsizetype found(qsizetype i, qsizetype j) {
        shift = j - i;
        return j;
    }

    const RecordMemo& known;
    qsizetype shift = 0;
    int scans = 0;
    bool indexed = false;
    QHash<QByteArrayView, qsizetype> index;
};

// One step that turns the last list into the new one, at a place of the list as it is after
// the steps before.
struct Edit {
    enum Type : quint8 { Replace, Insert, Remove } type;
    qsizetype at;
    qsizetype from; // Replace and Insert: the new list's element
};

// The steps from the last list (`lastCount` elements) to the new one, where `before[i]` is the
// last list's place of the new list's element i (-1: not there). Empty when it takes too many:
// the new list is then built element by element. A poll brings a few changed records, moved to
// the top or left in place, and the list of ten thousand is then a copy of the last one with a
// few steps, which is many times quicker than appending ten thousand elements.
std::optional<QList<Edit>> editsFrom(const QList<qsizetype>& before, qsizetype lastCount) {
    QList<bool> used(lastCount, false);
    for (const qsizetype j : before) {
        if (j >= 0)
            used[j] = true;
    }
    QList<Edit> edits;
    const qsizetype count = before.size();
    qsizetype i = 0; // the new list's next element
    qsizetype j = 0; // the last list's next element
    qsizetype at = 0;
    while (i < count || j < lastCount) {
        if (edits.size() > kMaxEdits)
            return std::nullopt;
        if (j < lastCount && !used[j]) {
            // Gone from the new list: a new element takes its place, or it goes.
            if (i < count && before[i] < 0)
                edits.append({Edit::Replace, at++, i++});
            else
                edits.append({Edit::Remove, at, 0});
            ++j;
            continue;
        }
        if (i == count) {
            // A copy of an element that the new list took further up.
            edits.append({Edit::Remove, at, 0});
            ++j;
            continue;
        }
        if (j < lastCount && before[i] == j) {
            ++i;
            ++j;
            ++at;
            continue;
        }
        // A new element, one from further up, or one from further down (moved up, when the
        // element after it continues where the last list is)...
        if (j == lastCount || before[i] < j || (i + 1 < count && before[i + 1] == j)) {
            edits.append({Edit::Insert, at++, i++});
            continue;
        }
        // ...otherwise the last list's element here is taken further down, and goes from here.
        edits.append({Edit::Remove, at, 0});
        ++j;
    }
    return edits;
}

} // namespace

std::optional<ListAnswer> decode(const QByteArray& utf8, const RecordMemo& known) {
    std::optional<Layout> layout = layoutOf(utf8);
    if (!layout)
        return std::nullopt;
    const qsizetype count = layout->elements.size();
    // Where each element's bytes were in the last answer (-1: not there).
    QList<qsizetype> before(count, -1);
    qsizetype unseen = 0;
    KnownElements elements(known);
    for (qsizetype i = 0; i < count; ++i) {
        before[i] = elements.find(i, viewOf(utf8, layout->elements.at(i)));
        if (before[i] < 0)
            ++unseen;
    }

    QJsonObject answer;
    QJsonArray read; // the whole reader's list, when it ran
    if (unseen * 4 > count) {
        // Mostly new records: one pass of the whole reader is quicker than one per record.
        std::optional<QJsonObject> whole = objectOf(utf8);
        if (!whole)
            return std::nullopt;
        const QJsonValue list =
            whole->value(QLatin1String(kListKey.data(), static_cast<qsizetype>(kListKey.size())));
        if (!list.isArray() || list.toArray().size() != count)
            return std::nullopt;
        read = list.toArray();
        answer = std::move(*whole);
    } else {
        // The rest of the answer, with the list left empty.
        QByteArray skeleton;
        skeleton.reserve(utf8.size() - (layout->end - layout->begin) + 2);
        skeleton.append(QByteArrayView(utf8.constData(), layout->begin))
            .append("[]")
            .append(QByteArrayView(utf8.constData() + layout->end, utf8.size() - layout->end));
        std::optional<QJsonObject> rest = objectOf(skeleton);
        if (!rest)
            return std::nullopt;
        answer = std::move(*rest);
    }

    // An element the last list did not have, read on its own (or taken from the whole reader's
    // list when it ran).
    const auto fresh = [&](qsizetype i) -> std::optional<QJsonValue> {
        if (!read.isEmpty())
            return read.at(i);
        std::optional<QJsonObject> record = recordOf(viewOf(utf8, layout->elements.at(i)));
        if (!record)
            return std::nullopt;
        return QJsonValue(*record);
    };
    const auto valueAt = [&](qsizetype i) -> std::optional<QJsonValue> {
        return before[i] >= 0 ? std::optional<QJsonValue>(known.records.at(before[i])) : fresh(i);
    };

    ListAnswer result;
    QJsonArray& records = result.memo.records;
    QList<records::Key>& keys = result.memo.keys;
    const QList<records::Key> knownKeys =
        known.keys.size() == known.records.size() ? known.keys : records::keysOf(known.records);
    // A record read before keeps its key; one read now gets a key of its own.
    const auto keyAt = [&](qsizetype i, const QJsonValue& value) {
        if (before[i] >= 0)
            return knownKeys.at(before[i]);
        return value.isObject() ? records::newKey() : records::Key(0);
    };
    std::optional<QList<Edit>> edits =
        read.isEmpty() ? editsFrom(before, known.records.size()) : std::nullopt;
    if (edits) {
        records = known.records;
        keys = knownKeys;
        for (const Edit& edit : std::as_const(*edits)) {
            if (edit.type == Edit::Remove) {
                records.removeAt(edit.at);
                keys.removeAt(edit.at);
                continue;
            }
            const std::optional<QJsonValue> value = valueAt(edit.from);
            if (!value)
                return std::nullopt;
            if (edit.type == Edit::Replace) {
                records.replace(edit.at, *value);
                keys[edit.at] = keyAt(edit.from, *value);
            } else {
                records.insert(edit.at, *value);
                keys.insert(edit.at, keyAt(edit.from, *value));
            }
        }
    } else {
        keys.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const std::optional<QJsonValue> value = valueAt(i);
            if (!value)
                return std::nullopt;
            records.append(*value);
            keys.append(keyAt(i, *value));
        }
    }
    records::rememberKeys(records, keys);
    result.memo.body = utf8;
    result.memo.spans = std::move(layout->elements);
    answer.insert(QLatin1String(kListKey.data(), static_cast<qsizetype>(kListKey.size())), records);
    result.answer = answer;
    result.memo.answer = answer;
    return result;
}

} // namespace tamsorel::listdecode
