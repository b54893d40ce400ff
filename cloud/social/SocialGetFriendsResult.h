#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/social/SocialUser.h"

namespace social {

// One page of friends.
struct SocialGetFriendsResult {
    std::vector<SocialUser> friends;
    std::optional<std::string> nextPage;  // none on the last page
};

}  // namespace social
