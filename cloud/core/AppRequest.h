#pragma once

#include "cloud/core/HalvernRequest.h"

namespace qcs {

// A service request below the application: the path goes after
// "/apps/" and the identity's client id.
class AppRequest : public HalvernRequest {
public:
    AppRequest(const std::string& service, const std::string& version, const std::string& path)
        : HalvernRequest(service, version, path) {}

    Request toRequest(Identity* identity) const override;
};

}  // namespace qcs
