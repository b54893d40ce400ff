/*
 * Turns an engine event into its wire message, correcting the device time by the clock offset
 * before localTimestamp formats it.
 */
#include "cloud/analytics/MakeEventMessage.h"

#include <cstdio>
#include <ctime>

namespace qcs::analytics {

namespace {

std::string localTimestamp(int64_t millisSinceEpoch) {
    // Floor division, so a time before 1970 still gets 0 to 999 ms after
    // its second rather than a negative fraction.
    int64_t seconds = millisSinceEpoch / 1000;
    // For -1 ms the division gives second 0 and millis -1, corrected to second -1 and 999 ms.
    int64_t millis = millisSinceEpoch - seconds * 1000;
    if (millis < 0) {
        seconds -= 1;
        millis += 1000;
    }
    char pattern[64];
    // strftime has no conversion for milliseconds, so they are put into its pattern first; the
    // doubled percent signs come out single. For 42 the pattern ends in "%S.042%z".
    std::snprintf(pattern, sizeof pattern, "%%Y-%%m-%%dT%%H:%%M:%%S.%3.3lld%%z", static_cast<long long>(millis));
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::string();
    char text[50];
    size_t n = std::strftime(text, sizeof text, pattern, &local);
    return std::string(text, n);
}

}  // namespace

Event makeEventMessage(const lang::analytics::Event& event, int32_t clockOffsetSeconds) {
    Event message;
    message.set_name(event.name);
    // Widened before multiplying, since an offset beyond about 24 days in milliseconds overflows
    // 32 bits.
    message.set_timestamp(localTimestamp(event.time + static_cast<int64_t>(clockOffsetSeconds) * 1000));
    for (const auto& [key, value] : event.parameters) {
        Parameter* p = message.add_parameters();
        p->set_key(key);
        p->set_value(value);
    }
    return message;
}

}  // namespace qcs::analytics
