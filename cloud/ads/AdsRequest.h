#pragma once

#include <string>

#include "cloud/core/HalvernRequest.h"

namespace qcs::ads {

// A call of the cloud ads service: service "ads", version "1.0", the path
// given ("ad", "track/image", "gameList", ...).
class AdsRequest : public HalvernRequest {
public:
    explicit AdsRequest(const std::string& path);
};

}  // namespace qcs::ads
