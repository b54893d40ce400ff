#pragma once

#include <cstdint>
#include <string>

namespace social {

// Asks for a page of the player's friends.
class GetFriendsRequest {
public:
    // 0 identifiers only; 1 also names and, where the network has them,
    // avatars.
    int32_t getFriendsType = 0;
    // The nextPage of the previous page; "" for the first.
    std::string pagination;
};

}  // namespace social
