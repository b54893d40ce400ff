#pragma once

#include <string>

#include "cloud/core/AppRequest.h"

namespace qcs {

// A request of the new asset service, below the application: "apdrive",
// version "1", "/apps/" and the client id, then the path ("assets").
class NewAssetRequest : public AppRequest {
public:
    explicit NewAssetRequest(const std::string& path) : AppRequest("apdrive", "1", path) {}
};

}  // namespace qcs
