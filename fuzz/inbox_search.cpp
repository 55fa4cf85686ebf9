// The inbox search on arbitrary records and queries, over a few polls of a changing list: the
// index that keeps the texts of unchanged records finds what a search of the whole list finds,
// folding is stable, and a record is found by its own name typed in either case.
#include "FuzzInput.h"
#include "inbox/InboxSearch.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace tamsorel;

namespace {

QJsonValue elementOf(fuzz::Input& in, qint64& nextId) {
    if (in.byte() % 16 == 0)
        return QJsonValue(in.text(3)); // not a record
    QJsonObject record;
    record.insert(QStringLiteral("id"), in.flag() ? QJsonValue(nextId++) : QJsonValue(in.integer()));
    record.insert(QStringLiteral("visitor_name"), in.text(10));
    if (in.flag())
        record.insert(QStringLiteral("city"), in.text(8));
    if (in.flag())
        record.insert(QStringLiteral("last_message"), QJsonObject{{QStringLiteral("body"), in.text(16)}});
    return record;
}

// The text typed in the other case, letter by letter (as a keyboard's Shift gives it; marks
// stay as they are).
QString otherCase(const QString& text, bool upper) {
    QString result = text;
    for (QChar& c : result) {
        if (c.isLetter())
            c = upper ? c.toUpper() : c.toLower();
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    qint64 nextId = 1;
    QJsonArray list;
    const int count = in.below(10);
    for (int i = 0; i < count; ++i)
        list.append(elementOf(in, nextId));

    inbox::SearchIndex index;
    const int polls = 1 + in.below(4);
    for (int poll = 0; poll < polls; ++poll) {
        if (poll > 0) {
            const int steps = in.below(5);
            for (int s = 0; s < steps; ++s) {
                const int size = static_cast<int>(list.size());
                switch (in.byte() % 4) {
                case 0: {
                    const int i = in.below(size + 1);
                    list.insert(i, elementOf(in, nextId));
                } break;
                case 1:
                    if (size > 0)
                        list.removeAt(in.below(size));
                    break;
                case 2:
                    if (size > 0) {
                        const QJsonValue moved = list.takeAt(in.below(size));
                        list.insert(0, moved);
                    }
                    break;
                default:
                    if (size > 0) {
                        const int i = in.below(size);
                        list.replace(i, elementOf(in, nextId));
                    }
                    break;
                }
            }
        }
        const QString typed = in.text(8);
        const inbox::SearchQuery query(typed);
        FUZZ_CHECK(index.filter(list, query) == query.filter(list));

        const QString folded = inbox::foldForSearch(typed);
        FUZZ_CHECK(inbox::foldForSearch(folded) == folded);

        for (const QJsonValue& element : list) {
            if (!element.isObject())
                continue;
            const QJsonObject record = element.toObject();
            const QString name = record.value(QStringLiteral("visitor_name")).toString();
            // Line breaks part a record's fields; a name is searched whole only without them.
            if (name.contains(u'\n'))
                continue;
            FUZZ_CHECK(inbox::SearchQuery(name).matches(record));
            FUZZ_CHECK(inbox::SearchQuery(otherCase(name, true)).matches(record));
            FUZZ_CHECK(inbox::SearchQuery(otherCase(name, false)).matches(record));
        }
    }
    return 0;
}
