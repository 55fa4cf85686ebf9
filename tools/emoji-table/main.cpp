// Turns Unicode's emoji-test.txt into the C++ table the emoji panel is compiled with: the
// fully-qualified emoji, in Unicode's order, grouped by Unicode group, each with its name.
// Usage: emoji-table <emoji-test.txt> <output.cpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string utf8;
    std::string name;
    std::size_t group;
    bool skinTone;
};

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void appendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A C++ string literal. Octal escapes end after three digits, so a letter after an escaped byte
// cannot be taken into it (as it would be with \x).
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: emoji-table <emoji-test.txt> <output.cpp>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr
            << "emoji-table: cannot read " << argv[1]
            << " (Unicode's emoji-test.txt, from Debian's unicode-data package; scripts/setup installs it)\n";
        return 1;
    }

    std::vector<std::string> groups;
    std::vector<Entry> entries;
    bool skipGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string groupMark = "# group:";
        if (line.rfind(groupMark, 0) == 0) {
            const std::string name = trim(line.substr(groupMark.size()));
            // Skin tones and hair styles on their own are building blocks, not emoji to send.
            skipGroup = name == "Component";
            if (!skipGroup)
                groups.push_back(name);
            continue;
        }
        if (line.empty() || line[0] == '#' || skipGroup || groups.empty())
            continue;
        const auto semicolon = line.find(';');
        const auto hash = line.find('#');
        if (semicolon == std::string::npos || hash == std::string::npos || hash < semicolon)
            continue;
        if (trim(line.substr(semicolon + 1, hash - semicolon - 1)) != "fully-qualified")
            continue;

        Entry entry{{}, {}, groups.size() - 1, false};
        std::istringstream points(line.substr(0, semicolon));
        std::string point;
        while (points >> point) {
            const unsigned long cp = std::strtoul(point.c_str(), nullptr, 16);
            if (cp >= 0x1F3FB && cp <= 0x1F3FF)
                entry.skinTone = true;
            appendUtf8(entry.utf8, cp);
        }
        // After the "#": the emoji, its version ("E13.0") and its name.
        std::istringstream comment(line.substr(hash + 1));
        std::string shown, version;
        comment >> shown >> version;
        std::getline(comment, entry.name);
        entry.name = trim(entry.name);
        if (entry.utf8.empty() || entry.name.empty() || version.empty() || version[0] != 'E') {
            std::cerr << "emoji-table: unexpected line in " << argv[1] << ": " << line << "\n";
            return 1;
        }
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) {
        std::cerr << "emoji-table: no fully-qualified emoji found in " << argv[1] << "\n";
        return 1;
    }

    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by tools/emoji-table. Do not edit.\n"
        << "#include \"chat/composer/EmojiTable.h\"\n\nnamespace tamsorel::emoji {\nnamespace {\n\n"
        << "const Group kGroups[] = {\n";
    std::size_t first = 0;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        std::size_t count = 0;
        while (first + count < entries.size() && entries[first + count].group == group)
            ++count;
        out << "    {" << literal(groups[group]) << ", " << first << ", " << count << "},\n";
        first += count;
    }
    out << "};\n\nconst Emoji kEmoji[] = {\n";
    for (const Entry& entry : entries)
        out << "    {" << literal(entry.utf8) << ", " << literal(entry.name) << ", " << entry.group << ", "
            << (entry.skinTone ? "true" : "false") << "},\n";
    out << "};\n\n} // namespace\n\n"
        << "std::span<const Group> groups() {\n    return kGroups;\n}\n\n"
        << "std::span<const Emoji> all() {\n    return kEmoji;\n}\n\n"
        << "} // namespace tamsorel::emoji\n";

    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    if (!file) {
        std::cerr << "emoji-table: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
