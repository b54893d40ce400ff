#pragma once

#include <string>

#include "cloud/social/Response.h"
#include "cloud/social/User.h"

namespace social {

// The logged-in player's profile.
class GetUserProfileResponse : public Response {
public:
    User user;
    std::string accessToken;  // the network's token for the player, "" when none
    std::string appId;        // no service fills it

    // The user's text, ", accessToken: ", ", appId: ".
    std::string toString() const override;
};

}  // namespace social
