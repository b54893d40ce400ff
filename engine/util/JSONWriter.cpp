#include "engine/util/JSONWriter.h"

#include <charconv>
#include <cmath>

#include "engine/lang/UTF.h"

namespace util {

namespace {
const char kHex[] = "0123456789ABCDEF";

void appendUnit(std::string& out, uint32_t unit) {
    char buffer[6] = {
        '\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15], kHex[unit & 15]};
    out.append(buffer, 6);
}
}  // namespace

JSONWriter::JSONWriter(int pretty) : pretty(pretty != 0) {
    stack.push_back(Entry{0, true});
}

void JSONWriter::newLine(size_t depth) {
    output += '\n';
    output.append(depth, '\t');
}

void JSONWriter::appendKey(const std::string& key) {
    Entry& top = stack.back();
    if (!top.first) {
        output += ',';
        if (pretty) newLine(stack.size() - 1);
    }
    top.first = false;
    if (top.kind != JSON::Object && key.empty()) return;
    output += '"';
    writeEscaped(key);
    output += "\":";
    if (pretty) output += ' ';
}

void JSONWriter::writeEscaped(const std::string& text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A run of non-ASCII bytes goes through the UTF-16 conversion as a whole.
            size_t j = i;
            while (j < n && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
            for (char16_t unit : lang::toUTF16(text.substr(i, j - i))) appendUnit(output, unit);
            i = j;
            continue;
        }
        switch (c) {
            case '\\':
                output += "\\\\";
                break;
            case '"':
                output += "\\\"";
                break;
            case '/':
                output += "\\/";
                break;
            case 8:
                output += "\\b";
                break;
            case 9:
                output += "\\t";
                break;
            case 10:
                output += "\\n";
                break;
            case 12:
                output += "\\f";
                break;
            case 13:
                output += "\\r";
                break;
            default:
                if (c >= 32 && c <= 126) {
                    // Copy the run of plain characters at once.
                    size_t j = i + 1;
                    while (j < n) {
                        unsigned char d = static_cast<unsigned char>(text[j]);
                        if (d < 32 || d > 126 || d == '\\' || d == '"' || d == '/') break;
                        ++j;
                    }
                    output.append(text, i, j - i);
                    i = j;
                    continue;
                }
                appendUnit(output, c);
        }
        ++i;
    }
}

void JSONWriter::visit(const std::string& key) {
    appendKey(key);
    output += "null";
}

void JSONWriter::visit(const std::string& key, bool value) {
    appendKey(key);
    output += value ? "true" : "false";
}

void JSONWriter::visit(const std::string& key, double number, int64_t) {
    appendKey(key);
    if (!std::isfinite(number)) {
        output += "null";
        return;
    }
    // The printf "%.16g" form, independent of the locale.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 16);
    output.append(buffer, result.ptr);
}

void JSONWriter::visit(const std::string& key, const std::string& value) {
    appendKey(key);
    output += '"';
    writeEscaped(value);
    output += '"';
}

void JSONWriter::beginObject(const std::string& key) {
    appendKey(key);
    stack.push_back(Entry{JSON::Object, true});
    output += '{';
    if (pretty) newLine(stack.size() - 1);
}

void JSONWriter::beginArray(const std::string& key) {
    appendKey(key);
    stack.push_back(Entry{JSON::Array, true});
    output += '[';
    if (pretty) newLine(stack.size() - 1);
}

void JSONWriter::endObject() {
    if (stack.size() > 1) stack.pop_back();
    if (pretty) newLine(stack.size() - 1);
    output += '}';
}

void JSONWriter::endArray() {
    if (stack.size() > 1) stack.pop_back();
    if (pretty) newLine(stack.size() - 1);
    output += ']';
}

}  // namespace util
