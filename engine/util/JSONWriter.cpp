#include "engine/util/JSONWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/util/ShortestDouble.h"

namespace util {

namespace {
const char kHex[] = "0123456789ABCDEF";

template <class Sink>
void appendUnit(Sink& out, uint32_t unit) {
    char buffer[6] = {
        '\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15], kHex[unit & 15]};
    out.append(buffer, 6);
}

// Printable ASCII other than the quote, the backslash and the slash: copied as it is.
struct PlainTable {
    bool plain[256];
    constexpr PlainTable() : plain() {
        for (int c = 32; c <= 126; ++c) plain[c] = c != '"' && c != '\\' && c != '/';
    }
};
constexpr PlainTable kPlain;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes the UTF-8 character at p (before end) into cp and returns its
// length, or returns 0 and sets `bad` to the length of the invalid part: the
// bytes that begin a sequence which cannot be completed (at least 1). A
// surrogate in its three-byte form, as the parser makes from a lone \u
// escape, is taken as its unit.
size_t decodeUTF8(const unsigned char* p, const unsigned char* end, uint32_t& cp, size_t& bad) {
    const unsigned char b = p[0];
    size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        const unsigned char c = p + i < end ? p[i] : 0;
        if (i == 1 ? (c < low || c > high) : !isContinuation(c)) {
            bad = i;
            return 0;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    return n;
}

// The escaped content of a string (see writeEscaped), appended to out (a
// std::string or a TextBuffer).
template <class Sink>
void appendEscaped(Sink& out, const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        const unsigned char* plain = p;
        // Many bytes at a time up to the first one that needs an escape:
        // long plain strings (receipts, tokens, encoded blobs) are most of
        // a registry's text.
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed: bytes from 0x80 up count as below 0x20 too.
            __m128i special = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
            special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
            special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
            special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
            special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
            const int mask = _mm_movemask_epi8(special);
            if (mask) {
                p += __builtin_ctz(static_cast<unsigned>(mask));
                break;
            }
            p += 16;
        }
#else
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
            auto hasZero = [](uint64_t x) { return (x - ones) & ~x & highs; };
            // Bytes from 0x80 up, below 0x20, and the quote, the backslash,
            // the slash and 127 (exact tests for presence).
            const uint64_t special = (w & highs) | ((w - ones * 0x20) & ~w & highs) | hasZero(w ^ (ones * '"')) |
                                     hasZero(w ^ (ones * '\\')) | hasZero(w ^ (ones * '/')) |
                                     hasZero(w ^ (ones * 0x7F));
            if (special) break;
            p += 8;
        }
#endif
        while (p < end && kPlain.plain[*p]) ++p;
        if (p != plain) out.append(reinterpret_cast<const char*>(plain), static_cast<size_t>(p - plain));
        if (p == end) break;
        const unsigned char c = *p;
        if (c >= 0x80) {
            // Everything beyond ASCII as UTF-16 units; what is not UTF-8
            // becomes U+FFFD, so no byte is lost without a trace.
            uint32_t cp = 0;
            size_t bad = 0;
            const size_t n = decodeUTF8(p, end, cp, bad);
            if (n == 0) {
                appendUnit(out, 0xFFFD);
                p += bad;
            } else if (cp >= 0x10000) {
                appendUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
                appendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
                p += n;
            } else {
                appendUnit(out, cp);
                p += n;
            }
            continue;
        }
        switch (c) {
            case '\\':
                out.append("\\\\", 2);
                break;
            case '"':
                out.append("\\\"", 2);
                break;
            case '/':
                out.append("\\/", 2);
                break;
            case 8:
                out.append("\\b", 2);
                break;
            case 9:
                out.append("\\t", 2);
                break;
            case 10:
                out.append("\\n", 2);
                break;
            case 12:
                out.append("\\f", 2);
                break;
            case 13:
                out.append("\\r", 2);
                break;
            default:
                appendUnit(out, c);
        }
        ++p;
    }
}

// A number's text: NaN and infinities as null, integers as their digits,
// other doubles in the shortest form that reads back as the same double.
template <class Sink>
void appendNumber(Sink& out, double number, int64_t integer) {
    if (!std::isfinite(number)) {
        out.append("null", 4);
        return;
    }
    char buffer[SHORTEST_DOUBLE_CHARS];
    std::to_chars_result result;
    if (static_cast<double>(integer) == number && (number != 0.0 || !std::signbit(number))) {
        // The integer field holds the value: its digits, exact beyond 2^53.
        result = std::to_chars(buffer, buffer + sizeof buffer, integer);
    } else if (integer < 0 && static_cast<double>(static_cast<uint64_t>(integer)) == number) {
        // An integer from 2^63 up, whose field wrapped.
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(integer));
    } else {
        // The shortest text that reads back as the same double, independent
        // of the locale.
        out.append(buffer, static_cast<size_t>(writeShortestDouble(buffer, number) - buffer));
        return;
    }
    out.append(buffer, static_cast<size_t>(result.ptr - buffer));
}

}  // namespace

// Appends to a string through a plain pointer, growing it by doubling: the
// string's own appends are a library call for every piece.
class JSONWriter::TextBuffer {
public:
    // Starts at the string's end and uses all the room it already has.
    explicit TextBuffer(std::string& out) : m_out(out), m_used(out.size()) {
        grow(std::max<size_t>(4096, out.capacity() - m_used));
    }
    void append(const char* data, size_t n) {
        if (m_out.size() - m_used < n) grow(n);
        std::memcpy(m_out.data() + m_used, data, n);
        m_used += n;
    }
    void put(char c) {
        if (m_out.size() == m_used) grow(1);
        m_out[m_used++] = c;
    }
    // Cuts the string to what was written.
    void finish() { m_out.resize(m_used); }

private:
    void grow(size_t n) { m_out.resize(std::max(m_used + n, 2 * m_out.size())); }

    std::string& m_out;
    size_t m_used;
};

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
    appendEscaped(output, text);
}

void JSONWriter::visit(const std::string& key) {
    appendKey(key);
    output += "null";
}

void JSONWriter::visit(const std::string& key, bool value) {
    appendKey(key);
    output += value ? "true" : "false";
}

void JSONWriter::visit(const std::string& key, double number, int64_t integer) {
    appendKey(key);
    appendNumber(output, number, integer);
}

void JSONWriter::visit(const std::string& key, const std::string& value) {
    appendKey(key);
    output += '"';
    writeEscaped(value);
    output += '"';
}

void JSONWriter::open(const std::string& key, int32_t kind) {
    // The parser refuses deeper text, so it is never written.
    if (stack.size() > static_cast<size_t>(JSON::MAX_DEPTH))
        throw JSON::JSONException(lang::Format("Nesting deeper than 512 levels"));
    appendKey(key);
    stack.push_back(Entry{kind, true});
    output += kind == JSON::Object ? '{' : '[';
    if (pretty) newLine(stack.size() - 1);
}

void JSONWriter::close(char bracket) {
    if (stack.size() > 1) stack.pop_back();
    if (pretty) newLine(stack.size() - 1);
    output += bracket;
}

void JSONWriter::beginObject(const std::string& key) {
    open(key, JSON::Object);
}

void JSONWriter::beginArray(const std::string& key) {
    open(key, JSON::Array);
}

void JSONWriter::endObject() {
    close('}');
}

void JSONWriter::endArray() {
    close(']');
}

namespace {

template <class Sink>
void writeString(const std::string& text, Sink& out) {
    out.put('"');
    appendEscaped(out, text);
    out.put('"');
}

}  // namespace

void JSONWriter::writeCompact(const JSON& v, TextBuffer& out, int depth) {
    switch (v.m_type) {
        case JSON::Null:
            out.append("null", 4);
            return;
        case JSON::Bool:
            if (v.m_number.integer != 0)
                out.append("true", 4);
            else
                out.append("false", 5);
            return;
        case JSON::Number:
            appendNumber(out, v.m_number.number, v.m_number.integer);
            return;
        case JSON::String:
            writeString(*v.m_string.item, out);
            return;
        case JSON::Array: {
            // As open(): the parser refuses deeper text, so it is never written.
            if (depth >= JSON::MAX_DEPTH) throw JSON::JSONException(lang::Format("Nesting deeper than 512 levels"));
            out.put('[');
            bool first = true;
            for (const JSON& element : *v.m_array.item) {
                if (!first) out.put(',');
                first = false;
                writeCompact(element, out, depth + 1);
            }
            out.put(']');
            return;
        }
        case JSON::Object: {
            if (depth >= JSON::MAX_DEPTH) throw JSON::JSONException(lang::Format("Nesting deeper than 512 levels"));
            out.put('{');
            bool first = true;
            auto member = [&](const std::string& key, const JSON& value) {
                if (!first) out.put(',');
                first = false;
                writeString(key, out);
                out.put(':');
                writeCompact(value, out, depth + 1);
            };
            for (const auto& [key, value] : v.m_object) member(key, value);
            out.put('}');
            return;
        }
    }
}

std::string JSONWriter::compact(const JSON& value) {
    std::string text;
    compact(value, text);
    return text;
}

void JSONWriter::compact(const JSON& value, std::string& text) {
    text.clear();
    TextBuffer out(text);
    try {
        writeCompact(value, out, 0);
    } catch (...) {
        out.finish();  // the part written, for a caller that wipes it
        throw;
    }
    out.finish();
}

}  // namespace util
