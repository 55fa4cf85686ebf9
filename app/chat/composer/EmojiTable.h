#pragma once

#include <QList>
#include <QString>
#include <span>

// The emoji the panel offers: Unicode's fully-qualified emoji in Unicode's order, grouped by
// Unicode group, with their names for search. The table is generated at build time from
// Unicode's emoji-test.txt (tools/emoji-table).
namespace tamsorel::emoji {

struct Emoji {
    const char* utf8;
    const char* name;
    int group;
    // Carries a skin-tone modifier: offered through search, not in the category grids.
    bool skinTone;
};

struct Group {
    const char* name;
    int first;
    int count;
};

std::span<const Emoji> all();
std::span<const Group> groups();

QString text(const Emoji& emoji);
// Index into `all()` of an emoji given as text, or -1.
int indexOf(const QString& text);

// Indices into `all()` of a group's emoji without skin-tone variants, in Unicode's order.
QList<int> groupEntries(int group);

// Indices of the emoji whose name contains every word of `query`, ignoring case; base emoji
// before their skin-tone variants. Empty for a blank query.
QList<int> search(const QString& query);

} // namespace tamsorel::emoji
