#pragma once

#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The old asset service, "assets/2.0": the records of the assets the "cdn"
// service holds (which this service needs). A valid access token is needed
// (else 401).
//   GET /assets/2.0/asset?assetNames=A&assetNames=B  200 {"assets": [...]}:
//       the records of the names it has, in the order asked, each once;
//       names it does not have are left out
//   GET /assets/2.0/allassets                         200 {"assets": [...]}:
//       every record, by name
class AssetsService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
};

}  // namespace localcloud
