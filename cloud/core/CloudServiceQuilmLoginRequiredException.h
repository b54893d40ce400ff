#pragma once

#include <string>

#include "cloud/core/CloudServiceException.h"

namespace qcs {

// An account operation that cannot go on without a login by the player (no
// stored refresh token allows an automatic one). Always code -1; handlers
// that treat it apart must come before those for CloudServiceException.
class CloudServiceQuilmLoginRequiredException : public CloudServiceException {
public:
    explicit CloudServiceQuilmLoginRequiredException(const std::string& message)
        : CloudServiceException(message, -1) {}
};

}  // namespace qcs
