/*
 * Fixes the service name and version for ads calls; callers choose the path.
 */
#include "cloud/ads/AdsRequest.h"

namespace qcs::ads {

AdsRequest::AdsRequest(const std::string& path) : HalvernRequest("ads", "1.0", path) {}

}  // namespace qcs::ads
