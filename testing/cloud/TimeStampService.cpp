/*
 * Answers with the UTC date and the seconds left in that day, both worked out from one reading of
 * the cloud's millisecond clock.
 */
#include "testing/cloud/TimeStampService.h"

#include <cstdio>
#include <ctime>

#include "testing/cloud/Router.h"

namespace localcloud {

std::string TimeStampService::name() const {
    return "timestamp";
}

void TimeStampService::addRoutes(Router& router) {
    router.add("GET", "/timestamp/1.0/today", [](const CloudRecord&, CloudContext& c) {
        const int64_t ms = c.now();
        // Division truncates towards zero, so a time before 1970 needs one less: -1500 ms gives -1
        // - 1 = -2.
        const int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm day{};
        gmtime_r(&t, &day);
        const int64_t intoDay = day.tm_hour * 3600 + day.tm_min * 60 + day.tm_sec;
        char text[96];
        // Midnight gives 86400 and 23:59:59 gives 1, so the count does not reach 0.
        std::snprintf(text, sizeof text, "today,%04d-%02d-%02d,seconds-to-next,%lld", day.tm_year + 1900,
                      day.tm_mon + 1, day.tm_mday, static_cast<long long>(86400 - intoDay));
        return CloudAnswer::text(200, text);
    });
}

}  // namespace localcloud
