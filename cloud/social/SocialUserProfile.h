#pragma once

#include <optional>
#include <string>

#include "cloud/social/SocialUser.h"

namespace social {

// The logged-in player as a service reports it.
struct SocialUserProfile : SocialUser {
    std::optional<std::string> accessToken;
    std::optional<std::string> appId;
};

}  // namespace social
