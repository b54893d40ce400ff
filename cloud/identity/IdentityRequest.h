#pragma once

#include <string>

#include "cloud/core/HalvernRequest.h"

namespace qcs {

// A request of the identity service: service "identity", version "2.0", or
// "3.0" for the paths (compared without case) "plid/login",
// "guest/upgrade", "profile/own" and "refresh". The path is sent as given.
class IdentityRequest : public HalvernRequest {
public:
    explicit IdentityRequest(const std::string& path);

    static std::string versionOf(const std::string& path);
};

}  // namespace qcs
