/*
 * Locale-independent text helpers: numbers are printed through std::to_chars, and case mapping and
 * trimming compare bytes directly. Each function returns a new string and leaves its argument
 * unchanged.
 */
#include "engine/lang/String.h"

#include <charconv>

#include "engine/lang/Exception.h"

namespace lang {

std::string toString(std::int32_t value) {
    // The longest value, -2147483648, takes 11 characters.
    char buffer[16];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating null, so r.ptr marks the end of the text.
    return std::string(buffer, r.ptr);
}

std::string toString(float value) {
    // Fixed notation of a float has at most 39 integer digits.
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                                 std::chars_format::fixed, 6);
    return std::string(buffer, r.ptr);
}

std::string toLowerCase(const std::string& text) {
    std::string result(text);
    for (char& c : result) {
        // Bytes of multi-byte UTF-8 sequences lie outside A to Z, whether char is signed or not.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string toUpperCase(const std::string& text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::string trim(const std::string& text) {
    static const char* const blanks = " \n\t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    // Some non-blank exists here, so this search cannot fail; for " ab " first is 1, last is 2 and
    // the length is 2.
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    // An empty separator would match at start each time and the loop would never advance.
    if (separator.empty()) throw Exception(Format("Cannot split \"{0}\" with an empty separator", text));
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) break;
        parts.emplace_back(text, start, at - start);
        start = at + separator.size();
    }
    // The rest after the last separator, possibly empty: "a,,b," split at "," gives "a", "", "b",
    // "".
    parts.emplace_back(text, start);
    return parts;
}

}  // namespace lang
