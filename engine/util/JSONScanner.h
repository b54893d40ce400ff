#pragma once

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/util/JSON.h"
#include "engine/util/JSONBlockAllocator.h"

namespace util {

// The one pass of the JSON tokenizer over zero-terminated text, which it
// never writes. It keeps the lenient separators, the pending key and the
// errors of the tokenizer, and hands each value to a handler as it is met:
//
//   void beginContainer(bool object, Key key);  // { or [
//   void endContainer(bool object);             // } or ]
//   void null(Key key);
//   void boolean(Key key, bool value);
//   void integer(Key key, int64_t integer, double number);
//   void real(Key key, double number);
//   void string(Key key, const char* data, size_t size);
//
// A key's bytes stay valid until the scan ends; a string's only during the
// call. Both are decoded and end before the first zero byte an escape made.
class JSONScanner {
public:
    struct Key {
        const char* data;  // null when the value has no key
        size_t size;
    };

    struct Error {
        size_t offset = 0;  // into the text
        const char* reason = nullptr;
        int32_t line = 1;
    };

    explicit JSONScanner(const char* text) : JSONScanner(text, std::strlen(text)) {}
    // size: the bytes before the zero that ends the text.
    JSONScanner(const char* text, size_t size) : m_text(text), m_end(text + size), m_keys(0x4000) {}

    // Scans the whole text; false after storing the error.
    template <class Handler>
    bool scan(Handler& handler, Error& error);

    // Whether the text held a root container.
    bool hadRoot() const { return m_hadRoot; }

private:
    static int hexValue(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits at p, or -1.
    static int32_t readUnit(const char* p) {
        int32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            int v = hexValue(static_cast<unsigned char>(p[i]));
            if (v < 0) return -1;
            unit = unit * 16 + v;
        }
        return unit;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool endsNumber(char c) { return c == 0 || isSpace(c) || c == ',' || c == ']' || c == '}'; }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // An overlong form or a surrogate at a lead byte: these are refused so
    // that no later decoder can turn them into other characters ("\xC0\xAE"
    // into "."). Other bytes from 0x80 up pass unchanged.
    static bool refusedSequence(const unsigned char* p) {
        switch (p[0]) {
            case 0xC0:
            case 0xC1:
                return p[1] >= 0x80 && p[1] <= 0xBF;
            case 0xE0:
                return p[1] >= 0x80 && p[1] <= 0x9F;
            case 0xED:
                return p[1] >= 0xA0 && p[1] <= 0xBF;
            case 0xF0:
                return p[1] >= 0x80 && p[1] <= 0x8F;
            default:
                return false;
        }
    }

    // Bytes a string's fast scan stops at: the quote, the backslash, control
    // characters and the lead bytes refusedSequence looks at.
    static bool stopsString(unsigned char c) {
        static const struct Table {
            bool stop[256];
            constexpr Table() : stop() {
                for (int i = 0; i < 0x20; ++i) stop[i] = true;
                stop[static_cast<unsigned char>('"')] = stop[static_cast<unsigned char>('\\')] = true;
                stop[0xC0] = stop[0xC1] = stop[0xE0] = stop[0xED] = stop[0xF0] = true;
            }
        } table;
        return table.stop[c];
    }

    // The first byte from r on that stopsString holds for. Past the first
    // few (keys are short), sixteen at a time while they lie within the
    // text: a byte below 0x20 or from 0x80 up compares below 0x20 as a
    // signed byte, and the table then decides.
    const char* skipPlain(const char* r) const {
#if defined(__SSE2__)
        for (int i = 0; i < 8; ++i, ++r)
            if (stopsString(static_cast<unsigned char>(*r))) return r;
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x20);
        while (m_end - r >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                              _mm_cmplt_epi8(v, control));
            for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop)); mask; mask &= mask - 1) {
                const char* at = r + __builtin_ctz(mask);
                if (stopsString(static_cast<unsigned char>(*at))) return at;
            }
            r += 16;
        }
#endif
        while (!stopsString(static_cast<unsigned char>(*r))) ++r;
        return r;
    }

    // Writes cp's UTF-8 form (at most 4 bytes) at out; returns its end.
    static char* putUTF8(char* out, uint32_t cp) {
        if (cp < 0x80) {
            *out++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out++ = static_cast<char>(0xC0 | (cp >> 6));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (cp >> 12));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    }

    // Room for n more decoded bytes after the used ones.
    void reserveDecoded(size_t used, size_t n) {
        if (used + n <= m_decodedCapacity) return;
        const size_t capacity = std::max(2 * m_decodedCapacity, used + n + 64);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (used) std::memcpy(grown.get(), m_decoded.get(), used);
        m_decoded = std::move(grown);
        m_decodedCapacity = capacity;
    }

    // The string whose content starts at start, from r, where scan's plain
    // run stopped short of a closing quote. On success sets end to the
    // character after the closing quote (or to the zero byte that ends the
    // text) and the decoded bytes; returns the error reason otherwise, with
    // its position in errorAt.
    const char* readString(const char* start, const char* r, const char*& end, const char*& data,
                           size_t& size, const char*& errorAt);

    static double parseReal(const char* begin, const char* end);

    // A number token of the common forms (digits, a fraction, an exponent)
    // handed to the handler in one pass; returns its end, or null, having
    // handed nothing, for any other token, which scan then reads in full.
    template <class Handler>
    static const char* plainNumber(const char* p, Handler& handler, Key key);

    // mantissa * 10^scale when both factors are exact doubles: then one
    // multiplication or division rounds correctly, as parseReal would.
    static bool exactFloat(uint64_t mantissa, int scale, double& value) {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (mantissa > (uint64_t(1) << 53) || scale < -22 || scale > 22) return false;
        const double m = static_cast<double>(mantissa);
        value = scale < 0 ? m / kPowers[-scale] : m * kPowers[scale];
        return true;
    }

    const char* m_text;
    const char* m_end;  // the zero byte after the text
    bool m_hadRoot = false;
    std::unique_ptr<char[]> m_decoded;  // the decoded string with escapes
    size_t m_decodedCapacity = 0;
    JSONBlockAllocator m_keys;  // decoded keys with escapes, kept to the end
};

inline const char* JSONScanner::readString(const char* start, const char* r, const char*& end,
                                           const char*& data, size_t& size, const char*& errorAt) {
    // Plain bytes need no decoding: the string is the text itself.
    for (;;) {
        r = skipPlain(r);
        unsigned char b = static_cast<unsigned char>(*r);
        if (b == '"' || b == 0) {
            data = start;
            size = static_cast<size_t>(r - start);
            end = b ? r + 1 : r;
            return nullptr;
        }
        if (b == '\\') break;
        if (b < 0x20) {
            errorAt = start;
            return "Control characters not allowed in strings";
        }
        if (refusedSequence(reinterpret_cast<const unsigned char*>(r))) {
            errorAt = start;
            return "Overlong UTF-8 forms and surrogates not allowed in strings";
        }
        ++r;
    }
    // Written through a plain buffer: escapes only shrink the text, and
    // every step below writes at most 4 bytes past what it reserved.
    size_t used = static_cast<size_t>(r - start);
    reserveDecoded(0, used + 4);
    std::memcpy(m_decoded.get(), start, used);
    for (;;) {
        const char* plain = r;
        r = skipPlain(r);
        const size_t run = static_cast<size_t>(r - plain);
        reserveDecoded(used, run + 4);
        char* out = m_decoded.get();
        std::memcpy(out + used, plain, run);
        used += run;
        unsigned char b = static_cast<unsigned char>(*r);
        if (b == '"' || b == 0) {
            end = b ? r + 1 : r;
            break;
        }
        if (b < 0x20) {
            errorAt = start;
            return "Control characters not allowed in strings";
        }
        if (b != '\\') {
            if (refusedSequence(reinterpret_cast<const unsigned char*>(r))) {
                errorAt = start;
                return "Overlong UTF-8 forms and surrogates not allowed in strings";
            }
            out[used++] = static_cast<char>(b);
            ++r;
            continue;
        }
        char e = r[1];
        switch (e) {
            case '"':
            case '/':
            case '\\':
                out[used++] = e;
                break;
            case 'b':
                out[used++] = '\b';
                break;
            case 'f':
                out[used++] = '\f';
                break;
            case 'n':
                out[used++] = '\n';
                break;
            case 'r':
                out[used++] = '\r';
                break;
            case 't':
                out[used++] = '\t';
                break;
            case 'u': {
                int32_t unit = readUnit(r + 2);
                if (unit < 0) {
                    errorAt = r;
                    return "Bad unicode codepoint";
                }
                // A high and a low surrogate in a row are one character; a
                // lone half keeps its own three-byte form.
                if (unit >= 0xD800 && unit < 0xDC00 && r[6] == '\\' && r[7] == 'u') {
                    int32_t low = readUnit(r + 8);
                    if (low >= 0xDC00 && low < 0xE000) {
                        used = static_cast<size_t>(
                            putUTF8(out + used, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                                                    (static_cast<uint32_t>(low) - 0xDC00)) -
                            out);
                        r += 12;
                        continue;
                    }
                }
                used = static_cast<size_t>(putUTF8(out + used, static_cast<uint32_t>(unit)) - out);
                r += 6;
                continue;
            }
            default:
                errorAt = start;
                return "Unrecognized escape sequence";
        }
        r += 2;
    }
    // Every byte, an escaped zero byte included.
    data = m_decoded.get();
    size = used;
    return nullptr;
}

// A real token already checked to have the shape of a JSON number. Read in
// the C locale, whatever LC_NUMERIC says.
inline double JSONScanner::parseReal(const char* begin, const char* end) {
    double value = 0.0;
    auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == end) return value;
    // Out of range: strtod's infinity, or its denormal or zero.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    std::string token(begin, end);
    return strtod_l(token.c_str(), nullptr, cLocale);
}

template <class Handler>
bool JSONScanner::scan(Handler& handler, Error& error) {
    // The kinds of the open containers, innermost last.
    bool isObject[JSON::MAX_DEPTH];
    int depth = 0;
    Key pendingKey{nullptr, 0};
    int32_t lineNumber = 1;
    const char* p = m_text;

    auto fail = [&](const char* at, const char* why) {
        error.offset = static_cast<size_t>(at - m_text);
        error.reason = why;
        error.line = lineNumber;
        return false;
    };
    auto takeKey = [&pendingKey] {
        Key key = pendingKey;
        pendingKey = Key{nullptr, 0};
        return key;
    };

    for (;;) {
        char c = *p;
        if (c == 0) {
            if (depth > 0) return fail(p, "Not all objects/arrays have been properly closed");
            return true;
        }
        switch (c) {
            case '{':
            case '[': {
                if (depth >= JSON::MAX_DEPTH) return fail(p, "Nesting deeper than 512 levels");
                if (depth == 0 && m_hadRoot) return fail(p + 1, "Second root. Only one root allowed");
                m_hadRoot = true;
                isObject[depth++] = c == '{';
                handler.beginContainer(c == '{', takeKey());
                ++p;
                break;
            }
            case '}':
            case ']': {
                // The pending key stays: it names the next value created anywhere.
                if (depth == 0 || isObject[depth - 1] != (c == '}'))
                    return fail(p, "Mismatch closing brace/bracket");
                --depth;
                handler.endContainer(c == '}');
                ++p;
                break;
            }
            case ',':
                if (depth == 0) return fail(p, "Unexpected character");
                ++p;
                break;
            case ':':
                if (depth == 0 || !isObject[depth - 1]) return fail(p, "Unexpected character");
                ++p;
                break;
            case '"': {
                if (depth == 0) return fail(p, "Unexpected character");
                // Most strings are plain bytes up to the quote: the text itself,
                // found without a call.
                const char* data = p + 1;
                const char* end = skipPlain(data);
                size_t size = static_cast<size_t>(end - data);
                if (*end == '"') {
                    ++end;
                } else {
                    const char* errorAt = nullptr;
                    if (const char* why = readString(p + 1, end, end, data, size, errorAt))
                        return fail(errorAt, why);
                }
                if (isObject[depth - 1] && !pendingKey.data) {
                    if (data != p + 1) {
                        // Decoded: kept apart, since the next string reuses the buffer.
                        char* kept = static_cast<char*>(m_keys.allocate(size + 1));
                        std::memcpy(kept, data, size);
                        kept[size] = 0;
                        data = kept;
                    }
                    pendingKey = Key{data, size};
                } else {
                    handler.string(takeKey(), data, size);
                }
                p = end;
                break;
            }
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': {
                if (depth == 0) return fail(p, "Unexpected character");
                if (const char* after = plainNumber(p, handler, pendingKey)) {
                    pendingKey = Key{nullptr, 0};
                    p = after;
                    break;
                }
                const char* q = p;
                bool real = false;
                while (!endsNumber(*q)) {
                    if (*q == '.' || *q == 'e' || *q == 'E') real = true;
                    ++q;
                }
                const bool negative = *p == '-';
                const char* d = negative ? p + 1 : p;
                if (real) {
                    // The shape of a JSON number (leading zeros allowed, as in
                    // integers): no hexadecimal floats, infinities or NaNs.
                    const char* s = d;
                    bool ok = s < q && isDigit(*s);
                    while (s < q && isDigit(*s)) ++s;
                    if (ok && s < q && *s == '.') {
                        ++s;
                        ok = s < q && isDigit(*s);
                        while (s < q && isDigit(*s)) ++s;
                    }
                    if (ok && s < q && (*s == 'e' || *s == 'E')) {
                        ++s;
                        if (s < q && (*s == '+' || *s == '-')) ++s;
                        ok = s < q && isDigit(*s);
                        while (s < q && isDigit(*s)) ++s;
                    }
                    if (!ok || s != q) return fail(p, "Bad float number");
                    // What plainNumber leaves (long or unusual forms): the full conversion.
                    handler.real(takeKey(), parseReal(p, q));
                } else {
                    uint64_t value = 0;
                    bool overflow = false;
                    for (const char* s = d; s < q; ++s) {
                        if (!isDigit(*s)) return fail(p, "Bad integer number");
                        if (__builtin_mul_overflow(value, 10u, &value) ||
                            __builtin_add_overflow(value, static_cast<uint64_t>(*s - '0'), &value))
                            overflow = true;
                    }
                    if (overflow || (negative && value > (uint64_t(1) << 63))) {
                        // Beyond 64 bits: read as a double instead of wrapping.
                        handler.real(takeKey(), parseReal(p, q));
                    } else if (negative) {
                        int64_t integer = static_cast<int64_t>(0 - value);
                        // "-0" keeps its sign in the double, so that -0.0 survives a write and a read.
                        handler.integer(takeKey(), integer, value == 0 ? -0.0 : static_cast<double>(integer));
                    } else {
                        // From 2^63 up the integer field wraps; the double keeps the value.
                        handler.integer(takeKey(), static_cast<int64_t>(value), static_cast<double>(value));
                    }
                }
                p = q;
                break;
            }
            case 'n':
            case 't':
            case 'f': {
                if (depth == 0) return fail(p, "Unexpected character");
                // Compared a character at a time, so nothing past the end is read.
                auto spells = [p](const char* word) {
                    size_t i = 0;
                    while (word[i] && p[i] == word[i]) ++i;
                    return word[i] == 0;
                };
                if (spells("null")) {
                    handler.null(takeKey());
                    p += 4;
                } else if (spells("true")) {
                    handler.boolean(takeKey(), true);
                    p += 4;
                } else if (spells("false")) {
                    handler.boolean(takeKey(), false);
                    p += 5;
                } else {
                    return fail(p, "Unknown identifier");
                }
                break;
            }
            default:
                return fail(p, "Unexpected character");
        }
        // One test when no space follows, as in compact text.
        if (static_cast<unsigned char>(*p) <= ' ') {
            while (isSpace(*p)) {
                if (*p == '\n') ++lineNumber;
                ++p;
            }
        }
    }
}

template <class Handler>
const char* JSONScanner::plainNumber(const char* p, Handler& handler, Key key) {
    const bool negative = *p == '-';
    const char* s = negative ? p + 1 : p;
    // Up to 19 digits, leading zeros counted: no uint64 overflow.
    uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0;
    while (isDigit(*s) && digits < 19) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(*s++ - '0');
        ++digits;
    }
    if (digits == 0 || isDigit(*s)) return nullptr;
    if (endsNumber(*s)) {
        if (negative) {
            // Below -2^63 an integer token is read as a double, as in scan.
            if (mantissa > (uint64_t(1) << 63)) return nullptr;
            const int64_t integer = static_cast<int64_t>(0 - mantissa);
            // "-0" keeps its sign in the double, so that -0.0 survives a write and a read.
            handler.integer(key, integer, mantissa == 0 ? -0.0 : static_cast<double>(integer));
        } else {
            // From 2^63 up the integer field wraps; the double keeps the value.
            handler.integer(key, static_cast<int64_t>(mantissa), static_cast<double>(mantissa));
        }
        return s;
    }
    if (*s == '.') {
        ++s;
        if (!isDigit(*s)) return nullptr;
        while (isDigit(*s) && digits < 19) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*s++ - '0');
            ++digits;
            --scale;
        }
        if (isDigit(*s)) return nullptr;
    }
    if (*s == 'e' || *s == 'E') {
        ++s;
        bool below = false;
        if (*s == '+' || *s == '-') below = *s++ == '-';
        if (!isDigit(*s)) return nullptr;
        int exponent = 0;
        for (int n = 0; isDigit(*s); ++n) {
            if (n == 4) return nullptr;
            exponent = exponent * 10 + (*s++ - '0');
        }
        scale += below ? -exponent : exponent;
    }
    double value;
    if (!endsNumber(*s) || !exactFloat(mantissa, scale, value)) return nullptr;
    handler.real(key, negative ? -value : value);
    return s;
}

}  // namespace util
