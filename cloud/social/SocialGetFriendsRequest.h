#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cloud/social/SocialServiceRequest.h"

namespace social {

// Asks for a page of the player's friends (types of social::GetFriendsRequest).
class SocialGetFriendsRequest : public SocialServiceRequest {
public:
    int32_t getFriendsType = 0;
    std::optional<std::string> pagination;

    const char* className() const override { return "SocialGetFriendsRequest"; }
};

}  // namespace social
