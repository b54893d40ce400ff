#include "engine/util/ShortestDouble.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace util {

namespace {

// 10^0 .. 10^22: every one exact as a double.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxPower = 22;
constexpr int kDigits = 15;  // every decimal of this many digits has a double of its own

// Takes Count trailing zeros off m when it has them. A constant divisor is
// a multiplication; a variable one would be a slow division.
template <uint64_t Power, int Count>
void stripZeros(uint64_t& m, int& exponent) {
    if (m % Power == 0) {
        m /= Power;
        exponent += Count;
    }
}

// A few bytes: a loop beats a call to memcpy.
char* copy(char* out, const char* from, int n) {
    for (int i = 0; i < n; ++i) out[i] = from[i];
    return out + n;
}

char* fallback(char* out, double value) {
    return std::to_chars(out, out + SHORTEST_DOUBLE_CHARS, value, std::chars_format::general).ptr;
}

// digits (n of them, the first not 0) times 10^exponent, the decimal exponent
// of the first digit being x, in the library's general form.
char* format(char* out, const char* digits, int n, int x) {
    if (x >= -4 && x < 6) {
        if (x < 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = -1; i > x; --i) *out++ = '0';
            return copy(out, digits, n);
        }
        const int whole = x + 1;
        if (n <= whole) {
            out = copy(out, digits, n);
            for (int i = n; i < whole; ++i) *out++ = '0';
            return out;
        }
        out = copy(out, digits, whole);
        *out++ = '.';
        return copy(out, digits + whole, n - whole);
    }
    *out++ = digits[0];
    if (n > 1) {
        *out++ = '.';
        out = copy(out, digits + 1, n - 1);
    }
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    const int e = x < 0 ? -x : x;
    if (e >= 100) *out++ = static_cast<char>('0' + e / 100);
    *out++ = static_cast<char>('0' + e / 10 % 10);
    *out++ = static_cast<char>('0' + e % 10);
    return out;
}

}  // namespace

char* writeShortestDouble(char* out, double value) {
    if (!std::isfinite(value) || value == 0.0) return fallback(out, value);
    const double v = std::fabs(value);
    // The decimal exponent of the first digit, from the binary one (v is
    // f * 2^e with f in [0.5, 1)), then put right with one comparison. Near
    // a power of ten it may still be one off; the check below is exact
    // either way, and such a value may only take the slower way.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
    int x = ((e - 1) * 78913) >> 18;  // floor((e - 1) * log10(2)) for the exponents of doubles
    if (x + 1 >= 0 && x + 1 <= kMaxPower) {
        if (v >= kPowers[x + 1]) ++x;
    } else if (x + 1 < 0 && -(x + 1) <= kMaxPower) {
        if (v * kPowers[-(x + 1)] >= 1.0) ++x;
    }
    // v * 10^shift has kDigits digits before the point.
    const int shift = kDigits - 1 - x;
    if (shift > kMaxPower || shift < -kMaxPower) return fallback(out, value);
    const double scaled = shift >= 0 ? v * kPowers[shift] : v / kPowers[-shift];
    if (!(scaled < 9007199254740992.0)) return fallback(out, value);  // 2^53
    uint64_t m = static_cast<uint64_t>(scaled + 0.5);
    if (m == 0) return fallback(out, value);
    // m / 10^shift is one correctly rounded operation on exact operands: it
    // gives v exactly when the decimal m * 10^-shift reads back as v. Then it
    // is the one decimal of up to kDigits digits that does, so, without its
    // trailing zeros, the shortest.
    const double back = shift >= 0 ? static_cast<double>(m) / kPowers[shift]
                                   : static_cast<double>(m) * kPowers[-shift];
    if (back != v) return fallback(out, value);
    int exponent = -shift;  // v = m * 10^exponent
    // The trailing zeros go in halving steps (at most 15 of them).
    stripZeros<100000000, 8>(m, exponent);
    stripZeros<10000, 4>(m, exponent);
    stripZeros<100, 2>(m, exponent);
    stripZeros<10, 1>(m, exponent);
    char digits[24];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);
    if (n > kDigits) return fallback(out, value);
    if (value < 0) *out++ = '-';
    return format(out, digits, n, exponent + n - 1);
}

}  // namespace util
