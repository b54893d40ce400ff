/*
 * Small helpers that give the cloud code its values as text.
 */
#include "cloud/core/ValueFunctions.h"

#include <ctime>

namespace qcs {

bool isAvailable() {
    return true;
}

std::string uint64ToString(uint64_t value) {
    return std::to_string(value);
}

std::string boolToString(bool value) {
    return value ? "true" : "false";
}

std::string getUtcOffset() {
    const std::time_t now = std::time(nullptr);
    tzset();  // follow a TZ changed since the last call
    std::tm local{};
    localtime_r(&now, &local);
    long offset = local.tm_gmtoff;
    // tm_gmtoff includes the daylight hour: 7200 in a Central European summer becomes 3600, the
    // same as in winter.
    if (local.tm_isdst > 0) offset -= 3600;
    return std::to_string(offset);
}

}  // namespace qcs
