/*
 * Reads numbers and texts out of an ad's description map; malformed numbers become 0, and the
 * lookups decide what a missing key gives.
 */
#include "cloud/ads/ToInt.h"

#include <cstdint>
#include <limits>

namespace qcs::ads {

int32_t toInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return 0;
        // value is at most 2147483648 before each step, so the product fits easily in 64 bits. The
        // limit below is one past the positive maximum so that "-2147483648" can get through.
        value = value * 10 + (c - '0');
        // Past the type's edge on either side: not a value of ours.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return 0;
    }
    if (negative) value = -value;
    // Without a minus sign, 2147483648 passes the loop and is turned down here.
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return 0;
    return static_cast<int32_t>(value);
}

int32_t toInt(const std::map<std::string, std::string>& description, const std::string& key, int32_t fallback) {
    auto it = description.find(key);
    // The fallback covers only a missing key: with fallback 5, a present "3x" still gives 0.
    return it == description.end() ? fallback : toInt(it->second);
}

std::string textOf(const std::map<std::string, std::string>& description, const std::string& key) {
    auto it = description.find(key);
    return it == description.end() ? std::string() : it->second;
}

}  // namespace qcs::ads
