#pragma once

#include <string>

#include "cloud/core/HalvernRequest.h"

namespace qcs {

// A request of the push service: "push", version "1.0", then the path.
class NotificationRequest : public HalvernRequest {
public:
    explicit NotificationRequest(const std::string& path) : HalvernRequest("push", "1.0", path) {}
};

}  // namespace qcs
