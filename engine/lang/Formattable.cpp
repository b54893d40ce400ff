/*
 * Turns one argument value into characters for a placeholder. A text is copied as it is; for a
 * number the characters after the index are scanned first and choose between integer, fixed and
 * general notation. The result goes through an Output, which cuts at the room given but counts the
 * whole length, so the caller can tell that its buffer was too small.
 */
#include "engine/lang/Formattable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace lang {

namespace {

// Writes into a destination of `room` characters while counting the whole
// length, so an argument reports its full size even when it is cut.
class Output {
public:
    Output(char* buffer, std::size_t room) : m_buffer(buffer), m_room(room) {}

    void put(const char* text, std::size_t n) {
        // The comparison comes first because m_room - m_length would wrap once the length has
        // passed the room.
        if (m_length < m_room) std::memcpy(m_buffer + m_length, text, std::min(n, m_room - m_length));
        m_length += n;
    }
    void repeat(char c, std::size_t n) {
        if (m_length < m_room) std::memset(m_buffer + m_length, c, std::min(n, m_room - m_length));
        m_length += n;
    }
    // Adds the terminator and returns the uncut length: "hello" into a room of 4 leaves "hel" and
    // returns 5. With a room of 0 nothing is written.
    std::size_t finish() {
        if (m_length < m_room) {
            m_buffer[m_length] = '\0';
        } else if (m_room >= 1) {
            m_buffer[m_room - 1] = '\0';
        }
        return m_length;
    }

private:
    char* m_buffer;
    std::size_t m_room;
    std::size_t m_length = 0;
};

// Converting a double outside the integer's range is undefined in C++, so both ends are clamped
// before the cast. NaN needs its own test because it fails the range comparisons. Fractions are
// cut: 3.9 gives 3, and -1 gives 0.
std::uint32_t saturateUnsigned(double v) {
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

std::int32_t saturateSigned(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// The value is clamped to 32 bits first, so at most 11 characters are produced and the conversion
// cannot run out of scratch.
std::size_t formatInteger(Output& out, double number, char letter) {
    char scratch[32];
    std::to_chars_result r;
    if (letter == 'x' || letter == 'X') {
        r = std::to_chars(scratch, scratch + sizeof scratch, saturateUnsigned(number), 16);
        if (letter == 'X') {
            for (char* c = scratch; c != r.ptr; ++c) {
                if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
            }
        }
    } else {
        r = std::to_chars(scratch, scratch + sizeof scratch, saturateSigned(number), 10);
    }
    out.put(scratch, static_cast<std::size_t>(r.ptr - scratch));
    return out.finish();
}

// Prints like printf's "%g", "%.<d>f" or "%0<z>.<d>f" in the C locale,
// whatever the process's LC_NUMERIC says. A text that does not fit the
// stack scratch area (huge magnitudes or precisions) is printed in full
// from a heap buffer.
std::size_t formatNumber(Output& out, double number, bool general, std::size_t zeros, std::size_t decimals) {
    char scratch[32];
    std::string large;
    const char* text = scratch;
    std::size_t n = 0;
    auto print = [&](char* first, char* last) {
        return general
                   ? std::to_chars(first, last, number, std::chars_format::general, 6)
                   : std::to_chars(first, last, number, std::chars_format::fixed, static_cast<int>(decimals));
    };
    std::to_chars_result r = print(scratch, scratch + sizeof scratch);
    if (r.ec == std::errc()) {
        n = static_cast<std::size_t>(r.ptr - scratch);
    } else {
        // Fixed notation of a double has at most 309 integer digits.
        large.resize(330 + decimals);
        r = print(large.data(), large.data() + large.size());
        n = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - large.data()) : 0;
        text = large.data();
    }
    // zeros is the least width of the whole text, with sign, point and decimals included: -42 with
    // five zeros and no decimals has n = 3 and becomes -0042, while 3.5 under "000.00" is already
    // 4 wide and stays 3.50.
    if (!general && zeros > n) {
        const std::size_t pad = zeros - n;
        if (!std::isfinite(number)) {
            out.repeat(' ', pad);  // printf pads infinities and NaN with blanks
            out.put(text, n);
        } else if (n > 0 && text[0] == '-') {
            out.put(text, 1);
            out.repeat('0', pad);
            out.put(text + 1, n - 1);
        } else {
            out.repeat('0', pad);
            out.put(text, n);
        }
    } else {
        out.put(text, n);
    }
    return out.finish();
}

}  // namespace

std::size_t Formattable::format(char* buffer, std::size_t room, const std::string& pattern,
                                std::size_t start) const {
    if (m_kind == KIND_TEXT) {
        Output out(buffer, room);
        out.put(m_text.data(), m_text.size());
        return out.finish();
    }
    if (m_kind != KIND_NUMBER) return 0;

    bool fraction = false;
    bool digitFormat = false;
    std::size_t zeros = 0;
    std::size_t decimals = 0;
    // For "0.00" this ends with zeros = 1 and decimals = 2. A '#' before the point asks for fixed
    // notation without adding width; after the point it counts like a '0'. A conversion letter
    // ends the scan at once.
    for (std::size_t i = start; i < pattern.size() && pattern[i] != '}'; ++i) {
        const char c = pattern[i];
        if (c == '.') {
            fraction = true;
        } else if (c == '0') {
            if (fraction) {
                ++decimals;
            } else {
                ++zeros;
                digitFormat = true;
            }
        } else if (c == '#') {
            if (fraction) {
                ++decimals;
            } else {
                digitFormat = true;
            }
        } else if (c == 'x' || c == 'X' || c == 'd' || c == 'i') {
            Output out(buffer, room);
            return formatInteger(out, m_number, c);
        }
    }
    Output out(buffer, room);
    if (!digitFormat && decimals == 0) {
        // "%g" prints integers below 10^6 in full: the common case (errno,
        // counts, positions) takes the integer conversion.
        const double v = m_number;
        // The range test must precede the cast, which is undefined for values an int32_t cannot
        // hold, and it also turns NaN away. Negative zero is left to the general path, which
        // prints "-0".
        if (v > -1e6 && v < 1e6 && v == static_cast<double>(static_cast<std::int32_t>(v)) &&
            !(v == 0.0 && std::signbit(v))) {
            char scratch[16];
            const std::to_chars_result r =
                std::to_chars(scratch, scratch + sizeof scratch, static_cast<std::int32_t>(v));
            out.put(scratch, static_cast<std::size_t>(r.ptr - scratch));
            return out.finish();
        }
        return formatNumber(out, v, true, 0, 0);
    }
    return formatNumber(out, m_number, false, zeros, decimals);
}

}  // namespace lang
