#pragma once

#include <cstdint>

namespace util {
class JSON;
}

namespace qcs {

// Whole numbers read from a server's JSON number: its integer part, clamped
// to the range of the result (a NaN gives 0), so that a huge or negative
// value never wraps or hits an undefined conversion. The value must be a
// Number (else util::JSON::BadType).
int64_t clampedInt64(const util::JSON& number);
int32_t clampedInt32(const util::JSON& number);

}  // namespace qcs
