#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "engine/util/JSON.h"

namespace util {

// Turns JSON::Visitor events into text: compact, or indented with tabs. The
// text is pure ASCII (everything else as \u escapes of UTF-16 units, bytes
// that are not UTF-8 as U+FFFD), keys are escaped like strings, and NaN and
// infinities are written as null, so the text always parses back. Numbers
// read back equal: integers as their digits, other doubles in the shortest
// form that reads back as the same double. Containers nested deeper than
// JSON::MAX_DEPTH are refused with a JSON::JSONException.
class JSONWriter : public JSON::Visitor {
public:
    struct Entry {
        int32_t kind;  // JSON::Object, JSON::Array, or 0 for the top level
        bool first;
    };

    explicit JSONWriter(int pretty);

    void visit(const std::string& key) override;
    void visit(const std::string& key, bool value) override;
    void visit(const std::string& key, double number, int64_t integer) override;
    void visit(const std::string& key, const std::string& value) override;
    void beginObject(const std::string& key) override;
    void endObject() override;
    void beginArray(const std::string& key) override;
    void endArray() override;

    // The separator and the key of the next item.
    void appendKey(const std::string& key);
    // Appends the escaped content of a string (without quotes).
    void writeEscaped(const std::string& text);

    std::string getString() const& { return output; }
    // The text itself, without a copy, from a writer that is done.
    std::string getString() && { return std::move(output); }

    // The compact text of a value, written straight from it: the same text
    // as a compact writer's from the value's accept, without a virtual call
    // and a string append for every piece.
    static std::string compact(const JSON& value);
    // The same text written into out, replacing what it held; out keeps its
    // capacity, so a caller that writes a large document again and again
    // reuses one buffer instead of growing a new one each time. A value
    // that cannot be written throws, and out holds the part written.
    static void compact(const JSON& value, std::string& out);

private:
    class TextBuffer;
    static void writeCompact(const JSON& value, TextBuffer& out, int depth);

    void newLine(size_t depth);
    void open(const std::string& key, int32_t kind);
    void close(char bracket);

    std::deque<Entry> stack;
    std::string output;
    bool pretty;
};

}  // namespace util
