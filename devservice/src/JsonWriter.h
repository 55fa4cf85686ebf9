#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsvc {

// Appends compact JSON to a string. Used where the service writes thousands of records per
// answer: building them as Qt JSON objects first costs several times more than the query.
// Texts must be UTF-8; they are written as they are, with the characters JSON requires escaped.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out)
        : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);

    void text(std::string_view value);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();
    void optText(const std::optional<std::string>& value);
    void optNumber(const std::optional<std::int64_t>& value);
    // Already written JSON, as one value.
    void raw(std::string_view json);

private:
    void open(char bracket);
    void close(char bracket);
    void separate();

    std::string& out_;
    // Per open container: whether it holds a value yet.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};

// ISO-8601 in UTC with milliseconds, e.g. 2024-05-01T10:20:30.123Z.
std::string isoTimeUtf8(std::int64_t msSinceEpoch);

} // namespace devsvc
