// Emoji search on arbitrary queries: every emoji found has every word of the query in its
// name, base emoji come before skin-tone variants, and any kind of white space between the
// words finds the same as a plain space.
#include "FuzzInput.h"
#include "chat/composer/EmojiTable.h"

#include <QSet>
#include <QStringList>

using namespace tamsorel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    // Mostly pieces of real names, so that something is found; joined by any white space.
    static const char* const kWords[] = {"red", "heart", "face", "HAND", "thumbs", "up",
                                         "cat", "flag",  "ß",    "é",    "smiling"};
    QString query;
    const int words = in.below(4);
    for (int i = 0; i < words; ++i) {
        query += in.flag() ? QString::fromUtf8(kWords[in.byte() % 11]) : in.text(4);
        query += in.text(2);
    }
    const QList<int> found = emoji::search(query);
    const auto all = emoji::all();
    const QStringList parts = query.toLower().simplified().split(u' ', Qt::SkipEmptyParts);
    QSet<int> seen;
    bool toned = false;
    for (const int i : found) {
        FUZZ_CHECK(i >= 0 && static_cast<std::size_t>(i) < all.size());
        FUZZ_CHECK(!seen.contains(i));
        seen.insert(i);
        const emoji::Emoji& entry = all[static_cast<std::size_t>(i)];
        FUZZ_CHECK(!toned || entry.skinTone);
        toned = entry.skinTone;
        const QString name = QString::fromUtf8(entry.name).toLower();
        for (const QString& part : parts)
            FUZZ_CHECK(name.contains(part));
    }
    if (parts.isEmpty())
        FUZZ_CHECK(found.isEmpty());
    FUZZ_CHECK(emoji::search(parts.join(u' ')) == found);
    return 0;
}
