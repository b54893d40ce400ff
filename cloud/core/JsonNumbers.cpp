/*
 * Reads a JSON number as a double first to test its range, and only then as an integer; the 32-bit
 * form narrows the result of the 64-bit one.
 */
#include "cloud/core/JsonNumbers.h"

#include <cmath>
#include <limits>

#include "engine/util/JSON.h"

namespace qcs {

int64_t clampedInt64(const util::JSON& number) {
    const double value = number.getDouble();
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double; the integer form is exact inside the range.
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // -2^63 itself fits the result, so this test is strict, while the upper one includes 2^63.
    if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return number.getInt64();
}

int32_t clampedInt32(const util::JSON& number) {
    const int64_t value = clampedInt64(number);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace qcs
