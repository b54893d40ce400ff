/*
 * Converts whole strings between UTF-8, UTF-16 and UTF-32 by way of single code points. decodeAll
 * walks the source bytes and passes each code point to a callback, which either encodes it with
 * appendEncoded or stores it directly as a 32-bit unit. Strings of 32-bit units need no converter
 * on their own side.
 */
#include "engine/lang/UTF.h"

#include <cstdint>
#include <cstring>

#include "engine/lang/UTFConverter.h"

namespace lang {

namespace {

const std::uint8_t* bytesOf(const void* p) {
    return static_cast<const std::uint8_t*>(p);
}

// Decodes every character of [p, end) with `in` and hands each code point to
// `take`; what cannot be decoded is skipped by at least `minUnit` bytes.
template <class Take>
void decodeAll(const UTFConverter& in, const std::uint8_t* p, const std::uint8_t* end, int minUnit,
               Take take) {
    while (p < end) {
        int used = 0;
        std::int32_t c = 0;
        if (in.decode(p, end, used, c)) take(c);
        // Advancing by minUnit when the decoder reports no bytes used keeps the loop from standing
        // still.
        p += used > 0 ? used : minUnit;
    }
}

// Encodes c with `out` and appends its units; a code point the encoding
// refuses is dropped.
template <class String>
void appendEncoded(const UTFConverter& out, std::int32_t c, String& result) {
    using Unit = typename String::value_type;
    // Four bytes hold the longest form of one code point in either target: four UTF-8 units or two
    // UTF-16 units.
    std::uint8_t bytes[4];
    int written = 0;
    if (!out.encode(bytes, bytes + 4, written, c)) return;
    Unit units[4 / sizeof(Unit)];
    // The encoder writes bytes; copying them into real units avoids alignment and aliasing trouble
    // with char16_t.
    std::memcpy(units, bytes, static_cast<std::size_t>(written));
    result.append(units, static_cast<std::size_t>(written) / sizeof(Unit));
}

}  // namespace

std::string toUTF8(const std::u16string& text) {
    const UTFConverter in(UTFConverter::ENCODING_UTF16);
    const UTFConverter out(UTFConverter::ENCODING_UTF8);
    std::string result;
    // Only a starting size: one 16-bit unit can become up to three bytes, and the string grows as
    // needed.
    result.reserve(text.size());
    const std::uint8_t* p = bytesOf(text.data());
    decodeAll(in, p, p + text.size() * 2, 2, [&](std::int32_t c) { appendEncoded(out, c, result); });
    return result;
}

std::string toUTF8(const std::u32string& text) {
    const UTFConverter out(UTFConverter::ENCODING_UTF8);
    std::string result;
    result.reserve(text.size());
    // Units above 0x7FFFFFFF turn negative in the cast, and encode refuses negative values.
    for (char32_t unit : text) appendEncoded(out, static_cast<std::int32_t>(unit), result);
    return result;
}

std::u16string toUTF16(const std::string& text) {
    const UTFConverter in(UTFConverter::ENCODING_UTF8);
    const UTFConverter out(UTFConverter::ENCODING_UTF16);
    std::u16string result;
    // Enough for any input, since a character never needs more UTF-16 units than it has UTF-8
    // bytes.
    result.reserve(text.size());
    const std::uint8_t* p = bytesOf(text.data());
    decodeAll(in, p, p + text.size(), 1, [&](std::int32_t c) { appendEncoded(out, c, result); });
    return result;
}

std::u32string toUTF32(const std::string& text) {
    const UTFConverter in(UTFConverter::ENCODING_UTF8);
    std::u32string result;
    result.reserve(text.size());
    const std::uint8_t* p = bytesOf(text.data());
    decodeAll(in, p, p + text.size(), 1, [&](std::int32_t c) { result.push_back(static_cast<char32_t>(c)); });
    return result;
}

}  // namespace lang
