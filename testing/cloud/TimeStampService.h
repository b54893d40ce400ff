#pragma once

#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// A plain time-stamp endpoint, as the game's scripts ask one for today's
// date and the seconds until the next day (UTC, on the cloud's clock):
//   GET /timestamp/1.0/today[?...]  text "today,YYYY-MM-DD,seconds-to-next,N"
// No token: the endpoint is public. The query (a "uid" among it) is journaled.
class TimeStampService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
};

}  // namespace localcloud
