#pragma once

#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The new asset service, "apdrive/1" below the application: the records of
// the assets the "cdn" service holds (which this service needs), the same
// for every client id. A valid access token is needed (else 401).
//   GET /apdrive/1/apps/{client}/assets?name=A&name=B
//       {"assets": [records of the names it has, in the order asked, each
//       once], "failedAssets": [the names it does not have]}: 200 when every
//       name was found, else 404 (with the same body)
//   GET /apdrive/1/apps/{client}/assets
//       every record, by name; "failedAssets" empty; 200
class ApdriveService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
};

}  // namespace localcloud
