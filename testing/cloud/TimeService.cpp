#include "testing/cloud/TimeService.h"

#include "testing/cloud/Router.h"

namespace localcloud {

std::string TimeService::name() const {
    return "time";
}

void TimeService::addRoutes(Router& router) {
    router.add("GET", "/identity/2.0/time", [](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        // Floor division: the clock may be moved before 1970 by a test.
        const int64_t ms = c.now();
        const int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
        return CloudAnswer::json({{"time", seconds}});
    });
}

}  // namespace localcloud
