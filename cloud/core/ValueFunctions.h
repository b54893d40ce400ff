#pragma once

#include <cstdint>
#include <string>

namespace qcs {

// True: the cloud services exist on this platform.
bool isAvailable();
// The decimal digits, no sign, no separators.
std::string uint64ToString(uint64_t value);
// "true" or "false".
std::string boolToString(bool value);
// The offset of local standard time from UTC in seconds, negative west of
// Greenwich, as decimal text: daylight saving time does not change it.
std::string getUtcOffset();

}  // namespace qcs
