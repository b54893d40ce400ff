#pragma once

#include <string>

#include "cloud/core/HalvernRequest.h"

namespace qcs {

// A request of the old asset service: "assets", version "2.0", then the
// path ("asset" for named assets, "allassets" for all of them).
class OldAssetRequest : public HalvernRequest {
public:
    explicit OldAssetRequest(const std::string& path) : HalvernRequest("assets", "2.0", path) {}
};

}  // namespace qcs
