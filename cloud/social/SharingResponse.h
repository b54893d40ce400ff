#pragma once

#include <string>

#include "cloud/social/Response.h"

namespace social {

// The answer to a share.
class SharingResponse final : public Response {
public:
    std::string sharedPostId;  // "" when the service reports none

    // "sharedPostId: ..."
    std::string toString() const override;
};

}  // namespace social
