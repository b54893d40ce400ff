#pragma once

#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The server time of the identity service:
//   GET /identity/2.0/time  {"time": seconds since 1970 on the cloud's clock}
// with a valid access token (else 401). A service of its own beside the
// other identity routes; being literal, its route wins over their wildcard.
class TimeService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
};

}  // namespace localcloud
