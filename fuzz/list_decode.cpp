// The incremental list reader against Qt's whole-body reader, over sequences of two to four
// answers: records changed, moved, copied, added, removed, and bodies broken on the way. The
// reader may give up on a body (the caller then reads it whole), but what it gives must be what
// the whole reader gives, and every well-formed list must be read.
#include "FuzzInput.h"
#include "api/ListDecode.h"
#include "api/SameRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

using namespace tamsorel;

namespace {

// A record of the generated list: its text is made from these, so a change is a new version.
struct Record {
    qint64 id = 0;
    int version = 0;
    int shape = 0;
    QString name;
};

QByteArray quoted(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray textOf(const Record& record) {
    const QByteArray id = QByteArray::number(record.id);
    const QByteArray version = QByteArray::number(record.version);
    switch (record.shape % 6) {
    case 0:
        return "{\"id\":" + id + ",\"message_count\":" + version +
               ",\"visitor_name\":" + quoted(record.name) + "}";
    case 1:
        return "{ \"id\" : \"" + id + "\" ,\n \"unread_count\": " + version + ".5 , \"status\":\"open\" }";
    case 2:
        return "{\"id\":" + id + ",\"last_message\":{\"body\":" + quoted(record.name) + ",\"n\":[" + version +
               ",null,true,{}]}}";
    case 3:
        return "{\"id\":" + id + ",\"id\":" + version + "}"; // a repeated key
    case 4:
        return "{\"id\":" + id + "e0,\"v\":" + version + "}";
    default:
        return "{}";
    }
}

struct List {
    QList<Record> records;
    int nextId = 1;
};

Record freshRecord(fuzz::Input& in, List& list) {
    Record record;
    record.id = in.flag() ? list.nextId++ : in.integer();
    record.shape = in.byte();
    record.name = in.text(8);
    return record;
}

// One step between two answers.
void change(fuzz::Input& in, List& list) {
    const qsizetype size = list.records.size();
    const auto at = [&](qsizetype count) {
        return count == 0 ? 0 : static_cast<qsizetype>(in.below(static_cast<int>(count)));
    };
    switch (in.byte() % 6) {
    case 0: // a record changes, and maybe moves to the top
        if (size > 0) {
            const qsizetype i = at(size);
            Record record = list.records.takeAt(i);
            ++record.version;
            list.records.insert(in.flag() ? 0 : i, record);
        }
        break;
    case 1: // moved
        if (size > 0) {
            const qsizetype from = at(size);
            list.records.move(from, at(size));
        }
        break;
    case 2: // copied
        if (size > 0) {
            const Record copy = list.records.at(at(size));
            list.records.insert(at(size + 1), copy);
        }
        break;
    case 3: { // added
        const qsizetype i = at(size + 1);
        list.records.insert(i, freshRecord(in, list));
        break;
    }
    case 4: // removed
        if (size > 0)
            list.records.removeAt(at(size));
        break;
    default: // a new record in place of an old one
        if (size > 0) {
            const qsizetype i = at(size);
            list.records[i] = freshRecord(in, list);
        }
        break;
    }
}

struct Body {
    QByteArray bytes;
    // A well-formed object with one list of records: the reader must take it.
    bool wellFormed = true;
};

Body bodyOf(fuzz::Input& in, const List& list) {
    static const char* const kSeparators[] = {",", ", ", ",\n  ", " ,\t"};
    Body body;
    QByteArray items;
    for (qsizetype i = 0; i < list.records.size(); ++i) {
        if (i > 0)
            items += kSeparators[in.byte() % 4];
        items += textOf(list.records.at(i));
    }
    const QByteArray array = "[" + QByteArray(in.flag() ? " " : "") + items + "]";
    switch (in.byte() % 8) {
    case 0:
        body.bytes = "{\"meta\":{\"total\":" + QByteArray::number(list.records.size()) +
                     "},\"conversations\":" + array + "}";
        break;
    case 1:
        body.bytes = "\n{ \"conversations\" : " + array + " , \"page\": 1 }\n";
        break;
    default:
        body.bytes = "{\"conversations\":" + array + "}";
        break;
    }
    // Now and then a body that is not what the reader expects.
    switch (in.byte() % 16) {
    case 0: // cut short
        body.bytes.truncate(in.below(static_cast<int>(body.bytes.size()) + 1));
        body.wellFormed = false;
        break;
    case 1: { // one byte changed
        if (!body.bytes.isEmpty()) {
            const int i = in.below(static_cast<int>(body.bytes.size()));
            body.bytes[i] = static_cast<char>(in.byte());
        }
        body.wellFormed = false;
        break;
    }
    case 2: // the list named twice
        body.bytes = "{\"conversations\":[],\"conversations\":" + array + "}";
        body.wellFormed = false;
        break;
    case 3: // an element that is no record
        body.bytes = "{\"conversations\":[1," + items + "]}";
        body.wellFormed = false;
        break;
    case 4: // the fuzzer's own bytes
        body.bytes = in.bytes(256);
        body.wellFormed = false;
        break;
    case 5: // bytes inserted
    {
        const int i = in.below(static_cast<int>(body.bytes.size()) + 1);
        body.bytes.insert(i, in.bytes(4));
    }
        body.wellFormed = false;
        break;
    default:
        break;
    }
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    List list;
    const int initial = in.below(12);
    for (int i = 0; i < initial; ++i)
        list.records.append(freshRecord(in, list));

    listdecode::RecordMemo memo;
    const int answers = 2 + in.below(3);
    for (int n = 0; n < answers; ++n) {
        if (n > 0) {
            const int steps = in.below(4);
            for (int s = 0; s < steps; ++s)
                change(in, list);
        }
        const Body body = bodyOf(in, list);
        // The request layer's bodies bring room after their end; others are copied.
        QByteArray bytes;
        bytes.reserve(body.bytes.size() + (in.flag() ? 128 : 0));
        bytes.append(body.bytes);

        const std::optional<listdecode::ListAnswer> read = listdecode::decode(bytes, memo);
        QJsonParseError error{};
        const QJsonDocument whole = QJsonDocument::fromJson(bytes, &error);
        if (body.wellFormed)
            FUZZ_CHECK(read.has_value());
        if (!read)
            continue; // the caller reads the body whole, and keeps the last memo
        FUZZ_CHECK(error.error == QJsonParseError::NoError && whole.isObject());
        FUZZ_CHECK(read->answer == whole.object());
        const QJsonArray expected = whole.object().value(QStringLiteral("conversations")).toArray();
        const listdecode::RecordMemo& next = read->memo;
        FUZZ_CHECK(next.records == expected);
        FUZZ_CHECK(next.answer == read->answer);
        FUZZ_CHECK(next.body == bytes);
        FUZZ_CHECK(next.spans.size() == expected.size());
        FUZZ_CHECK(next.keys.size() == next.records.size());
        // Equal keys are records with equal content, within the list and across the last one.
        for (qsizetype i = 0; i < next.records.size(); ++i) {
            FUZZ_CHECK((next.keys.at(i) == 0) == !next.records.at(i).isObject());
            const qsizetype was = memo.keys.indexOf(next.keys.at(i));
            FUZZ_CHECK(next.keys.at(i) == 0 || was < 0 || memo.records.at(was) == next.records.at(i));
            const qsizetype first = next.keys.indexOf(next.keys.at(i));
            FUZZ_CHECK(next.records.at(first) == next.records.at(i));
        }
        memo = next;
    }
    return 0;
}
