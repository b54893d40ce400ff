/*
 * Converts raw bytes to hex or base64 text and back with one template, driven by an alphabet and
 * its reverse table. Encoding writes whole groups directly and leaves a short tail to encodeUnit.
 * Decoding runs a fast loop over clean groups and falls back to getEncodedUnit for a group with
 * whitespace, padding, a bad character or too few characters, then returns to the fast loop.
 */
#include "engine/util/BaseN.h"

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace util {

namespace {

template <int In, int Out>
const char* alphabetOf();

template <>
const char* alphabetOf<1, 2>() {
    return "0123456789ABCDEF";
}

template <>
const char* alphabetOf<3, 4>() {
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

[[noreturn]] void badCharacter(unsigned char c) {
    throw lang::Exception(lang::Format("BaseN::decode: Bad character in input: {0}", double(c)));
}

// A group too short to carry one byte (a lone hex digit, a lone base64
// character) means the text was cut or damaged: its bits cannot be dropped
// silently. at is the offset just past the group.
[[noreturn]] void incompleteGroup(size_t at) {
    throw lang::Exception(lang::Format("BaseN::decode: Incomplete group in input at offset {0}", double(at)));
}

}  // namespace

template <int In, int Out>
BaseN<In, Out>::Tables::Tables() : alphabet(alphabetOf<In, Out>()) {
    // Negative marks a byte outside the alphabet; decode relies on the sign bit to test a whole
    // group at once.
    for (int& r : reverse) r = -1;
    for (size_t i = 0; i < alphabet.size(); ++i)
        reverse[static_cast<unsigned char>(alphabet[i])] = int32_t(i);
}

template <int In, int Out>
const typename BaseN<In, Out>::Tables& BaseN<In, Out>::tables() {
    static const Tables t;
    return t;
}

template <int In, int Out>
void BaseN<In, Out>::encodeUnit(const Unit& unit, std::string& out) {
    constexpr int b = sm_encodedBlockSize;
    const std::string& alphabet = tables().alphabet;
    const int c = (unit.bits + b - 1) / b;
    // Zero bits fill up the last character. One base64 byte 0x4D has 8 bits, so c is 2 and the
    // shift is 4, giving indexes 19 and 16, and the result is "TQ==" after padding.
    const uint64_t value = unit.value << ((b - unit.bits % b) % b);
    for (int i = c - 1; i >= 0; --i) out.push_back(alphabet[(value >> (i * b)) & ((1u << b) - 1)]);
    for (int i = c; i < Out; ++i) out.push_back('=');
}

template <int In, int Out>
typename BaseN<In, Out>::Unit BaseN<In, Out>::getEncodedUnit(const char*& pos, const char* end) {
    constexpr int b = sm_encodedBlockSize;
    const int32_t* reverse = tables().reverse;
    Unit unit;
    int count = 0;
    while (pos < end && count < Out) {
        const unsigned char c = static_cast<unsigned char>(*pos++);
        if (c == '\n' || c == '\r' || c == ' ') continue;
        // The "=" is already consumed here. In "TQ==" the first one ends a group of 12 bits, and
        // the second yields an empty unit, which decode accepts and writes nothing for.
        if (c == '=') break;
        const int32_t v = reverse[c];
        if (v < 0) badCharacter(c);
        unit.value = (unit.value << b) | uint64_t(v);
        unit.bits += b;
        ++count;
    }
    return unit;
}

template <int In, int Out>
std::string BaseN<In, Out>::encode(const std::string& bytes) {
    std::string out;
    if (bytes.empty()) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    const size_t whole = size / In;
    // Whole groups are written in place through the alphabet; a last short
    // group goes through encodeUnit.
    out.resize(whole * Out);
    char* w = out.data();
    const char* alphabet = tables().alphabet.data();
    constexpr int b = sm_encodedBlockSize;
    constexpr uint32_t mask = (1u << b) - 1;
    for (size_t g = 0; g < whole; ++g, p += In, w += Out) {
        uint32_t v = 0;
        for (int k = 0; k < In; ++k) v = (v << 8) | p[k];
        // Fills the group from its last character backwards, since the lowest bits of v belong
        // there.
        for (int k = Out - 1; k >= 0; --k, v >>= b) w[k] = alphabet[v & mask];
    }
    const size_t rest = size - whole * In;
    if (rest) {
        Unit unit;
        for (size_t i = 0; i < rest; ++i) {
            unit.value = (unit.value << 8) | p[i];
            unit.bits += 8;
        }
        encodeUnit(unit, out);
    }
    return out;
}

template <int In, int Out>
std::string BaseN<In, Out>::decode(const std::string& text) {
    // Sized for the most the text can give, written in place, cut at the end.
    std::string out(text.size() / Out * In + In, '\0');
    // The buffer cannot overrun, because each group yields at most In bytes per Out characters,
    // rounded down: 10 base64 characters reserve 9 bytes and carry at most 7.
    char* w = out.data();
    const char* pos = text.data();
    const char* end = pos + text.size();
    const int32_t* reverse = tables().reverse;
    constexpr int b = sm_encodedBlockSize;
    while (pos < end) {
        // Fast path: whole groups of alphabet characters, until the first
        // one that needs the careful reader below.
        while (end - pos >= Out) {
            uint32_t v = 0;
            int32_t bad = 0;
            for (int k = 0; k < Out; ++k) {
                const int32_t r = reverse[static_cast<unsigned char>(pos[k])];
                // A single -1 keeps the sign bit set through the OR, so one test after the loop
                // covers the group.
                bad |= r;
                v = (v << b) | static_cast<uint32_t>(r);
            }
            // pos has not moved yet, so the careful reader starts again at the beginning of this
            // group and v is discarded.
            if (bad < 0) break;
            for (int k = In - 1; k >= 0; --k) w[In - 1 - k] = static_cast<char>((v >> (8 * k)) & 0xff);
            w += In;
            pos += Out;
        }
        if (pos >= end) break;
        const Unit unit = getEncodedUnit(pos, end);
        if (unit.bits > 0 && unit.bits < 8) incompleteGroup(static_cast<size_t>(pos - text.data()));
        const int n = unit.bits / 8;
        // Drops the filler bits of a short group: 12 bits give n = 1 and a shift of 4. Their value
        // is not checked, so texts differing only in those bits decode alike.
        const uint64_t v = unit.value >> (unit.bits - 8 * n);
        for (int k = n - 1; k >= 0; --k) *w++ = static_cast<char>((v >> (8 * k)) & 0xff);
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

// The member definitions live in this file, so another pair of In and Out needs its own alphabetOf
// specialisation and an instantiation here.
template class BaseN<1, 2>;
template class BaseN<3, 4>;

}  // namespace util
