#pragma once

#include <string>
#include <vector>

#include "cloud/social/Response.h"
#include "cloud/social/User.h"

namespace social {

// One page of the player's friends.
class GetFriendsResponse : public Response {
public:
    std::vector<User> friends;  // in the service's order
    std::string nextPage;       // token of the next page, "" on the last

    // "friends: ", "{friend} " for each, ". Next page: " and the token.
    std::string toString() const override;
};

}  // namespace social
