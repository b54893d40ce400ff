#pragma once

#include "cloud/social/SocialServiceRequest.h"

namespace social {

// Asks for the logged-in player's profile.
class SocialGetUserProfileRequest : public SocialServiceRequest {
public:
    const char* className() const override { return "SocialGetUserProfileRequest"; }
};

}  // namespace social
