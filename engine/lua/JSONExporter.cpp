/*
 * Builds JSON text from the inside out while a table is walked. Entries gather in current; opening
 * a nested table parks current on the stack, and closing it turns the finished table into text
 * that becomes one entry of the table around it. Values are stored as finished JSON text, so write
 * only has to join them. A walk starts with beginVisit and finishes with endVisit, which writes
 * the outermost table to output.
 */
#include "engine/lua/JSONExporter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace lua {

JSONExporter::JSONExporter() = default;

JSONExporter::~JSONExporter() = default;

void JSONExporter::escapeString(const char* text, std::string& out) {
    if (!text) return;
    // Bytes are read as unsigned so that those of multi-byte UTF-8 characters, 128 and up, do not
    // count as negative and land in the c < 32 branch. The text ends at its first zero byte.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        switch (c) {
            case '\\':
            case '"':
            case '/':
                out += '\\';
                out += static_cast<char>(c);
                break;
            case 8:
                out += "\\b";
                break;
            case 9:
                out += "\\t";
                break;
            case 10:
                out += "\\n";
                break;
            case 12:
                out += "\\f";
                break;
            case 13:
                out += "\\r";
                break;
            default:
                if (c < 32) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

// A null value gives an empty JSON string, as escapeString then appends nothing.
std::string JSONExporter::stringText(const char* value) {
    std::string text = "\"";
    escapeString(value, text);
    text += '"';
    return text;
}

std::string JSONExporter::numberText(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so the buffer suffices. No terminator is written; result.ptr marks the end.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void JSONExporter::keyed(const char* key, std::string value) {
    Entry e;
    e.key = key ? key : "";
    e.value = std::move(value);
    current.entries.push_back(std::move(e));
}

void JSONExporter::indexed(int index, std::string value) {
    Entry e;
    e.indexed = true;
    e.index = index;
    e.value = std::move(value);
    current.entries.push_back(std::move(e));
}

void JSONExporter::write(const State& table, std::string& out) {
    const std::vector<Entry>& entries = table.entries;
    if (entries.empty()) {
        out += "{}";
        return;
    }
    bool sequence = true;
    int64_t last = 0;
    for (const Entry& e : entries) {
        if (!e.indexed) {
            // A single text key is enough to make the whole table an object.
            sequence = false;
            break;
        }
        if (e.index > last) last = e.index;
    }
    // Holes are written as null, so a sparse table would cost far more text
    // than it holds: past half holes it is written as an object instead.
    if (sequence && last <= 2 * int64_t(entries.size())) {
        // Entries at 1 and 4 give last = 4 <= 2 * 2 and become [a,null,null,b]; entries at 1 and 5
        // give 5 > 4 and become {"1":a,"5":b}. The slots point into the entries, so no value text
        // is copied here.
        std::vector<const std::string*> slots(static_cast<size_t>(last), nullptr);
        // Positions count from 1 and slots from 0. If a position comes twice, the later entry
        // wins.
        for (const Entry& e : entries) slots[static_cast<size_t>(e.index - 1)] = &e.value;
        out += '[';
        for (size_t i = 0; i < slots.size(); ++i) {
            if (i) out += ',';
            out += slots[i] ? *slots[i] : std::string("null");
        }
        out += ']';
        return;
    }
    out += '{';
    bool first = true;
    for (const Entry& e : entries) {
        if (!first) out += ',';
        first = false;
        out += '"';
        if (e.indexed) {
            out += std::to_string(e.index);
        } else {
            escapeString(e.key.c_str(), out);
        }
        out += "\":";
        out += e.value;
    }
    out += '}';
}

void JSONExporter::visitString(const char* key, const char* value) {
    keyed(key, stringText(value));
}

void JSONExporter::visitNumber(const char* key, double value) {
    keyed(key, numberText(value));
}

void JSONExporter::visitBoolean(const char* key, bool value) {
    keyed(key, value ? "true" : "false");
}

// Adds no entry, so the key is absent from the object.
void JSONExporter::visitNil(const char*) {}

void JSONExporter::visitString(int index, const char* value) {
    indexed(index, stringText(value));
}

void JSONExporter::visitNumber(int index, double value) {
    indexed(index, numberText(value));
}

void JSONExporter::visitBoolean(int index, bool value) {
    indexed(index, value ? "true" : "false");
}

// Adds no entry either: a nil between other positions shows up as a hole, and one after the last
// position leaves no trace.
void JSONExporter::visitNil(int) {}

void JSONExporter::open(State next) {
    stack.push_back(std::move(current));
    current = std::move(next);
}

void JSONExporter::openTable(const char* key) {
    State next;
    next.key = key ? key : "";
    open(std::move(next));
}

void JSONExporter::openTable(int index) {
    State next;
    next.indexed = true;
    next.index = index;
    open(std::move(next));
}

void JSONExporter::closeTable() {
    // The outermost table has no parent to join; endVisit writes it.
    if (stack.empty()) return;
    Entry e;
    e.indexed = current.indexed;
    e.index = current.index;
    e.key = std::move(current.key);
    // Must run before current is replaced by the parent, since it reads the entries of the table
    // being closed.
    write(current, e.value);
    current = std::move(stack.back());
    stack.pop_back();
    current.entries.push_back(std::move(e));
}

// Drops whatever an earlier or abandoned walk left, so one exporter can serve several walks.
void JSONExporter::beginVisit() {
    output.clear();
    stack.clear();
    current = State();
}

// Takes current to be the outermost table, so each openTable needs its closeTable before this.
void JSONExporter::endVisit() {
    output.clear();
    write(current, output);
}

}  // namespace lua
