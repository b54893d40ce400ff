#pragma once

#include <cstdint>
#include <string>

namespace util {

// One codec for the two text forms of raw bytes: BaseN<1, 2> is upper-case
// hex, BaseN<3, 4> is base64 over the URL-safe alphabet ("-_") with "="
// padding. In bytes of a group are written as Out characters.
template <int In, int Out>
class BaseN {
public:
    // Bits carried by one character.
    static constexpr int sm_encodedBlockSize = In * 8 / Out;

    // One group in transit: its bits right-aligned, the first bit the most significant.
    struct Unit {
        int32_t bits = 0;
        uint64_t value = 0;
    };

    static std::string encode(const std::string& bytes);
    // Line feed, carriage return and space are skipped; "=" ends a group.
    // Throws lang::Exception for any other character outside the alphabet,
    // and for a group too short to hold a byte (an odd hex digit, a single
    // base64 character).
    static std::string decode(const std::string& text);

    // Appends the characters of one group to out, "=" padded to Out characters.
    static void encodeUnit(const Unit& unit, std::string& out);
    // Reads the next group from pos (up to end), advancing pos.
    static Unit getEncodedUnit(const char*& pos, const char* end);

private:
    struct Tables {
        std::string alphabet;
        int32_t reverse[256];
        Tables();
    };
    static const Tables& tables();
};

using Hex = BaseN<1, 2>;
using Base64 = BaseN<3, 4>;

// Lower-case hex, the form file names and references made from digests use
// (names already on disk depend on it).
inline std::string lowerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

extern template class BaseN<1, 2>;
extern template class BaseN<3, 4>;

}  // namespace util
