#include "engine/lua/JSONExporter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace lua {

JSONExporter::JSONExporter() : current{true, -1} {}

JSONExporter::~JSONExporter() = default;

void JSONExporter::escapeString(const char* text, std::string& out) {
    if (!text) return;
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

void JSONExporter::number(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 16);
    out.append(buffer, result.ptr);
}

void JSONExporter::keyed(const char* key) {
    output += current.first ? '{' : ',';
    output += '"';
    escapeString(key, output);
    output += "\":";
    current.first = false;
}

void JSONExporter::indexed() {
    if (current.first) {
        current.index = 0;
        output += '[';
    } else {
        ++current.index;
        output += ',';
    }
    current.first = false;
}

void JSONExporter::visitString(const char* key, const char* value) {
    keyed(key);
    output += '"';
    escapeString(value, output);
    output += '"';
}

void JSONExporter::visitNumber(const char* key, double value) {
    keyed(key);
    number(value, output);
}

void JSONExporter::visitBoolean(const char* key, bool value) {
    keyed(key);
    output += value ? "true" : "false";
}

void JSONExporter::visitNil(const char*) {}

void JSONExporter::visitString(int, const char* value) {
    indexed();
    output += '"';
    escapeString(value, output);
    output += '"';
}

void JSONExporter::visitNumber(int, double value) {
    indexed();
    number(value, output);
}

void JSONExporter::visitBoolean(int, bool value) {
    indexed();
    output += value ? "true" : "false";
}

void JSONExporter::visitNil(int) {}

void JSONExporter::openTable(const char* key) {
    if (key) {
        output += current.first ? '{' : ',';
        output += '"';
        escapeString(key, output);
        output += "\":";
        current.index = -1;
    } else {
        output += current.first ? '[' : ',';
        current.index = 0;
    }
    current.first = false;
    stack.push_back(current);
    current = State{true, -1};
}

void JSONExporter::closeTable() {
    if (current.index != -1)
        output += ']';
    else if (current.first)
        output += "{}";
    else
        output += '}';
    if (!stack.empty()) {
        current = stack.back();
        stack.pop_back();
    }
}

void JSONExporter::beginVisit() {}

void JSONExporter::endVisit() {
    if (output.empty())
        output = "{}";
    else
        output += current.index == -1 ? '}' : ']';
}

}  // namespace lua
