#pragma once

#include <string>
#include <vector>

#include "cloud/identity/HalvernUser.h"

namespace qcs {

// The identity service's friend list: {"socialFriends": [{"id",
// "socialNetworks": [{"networkId", "provider", "socialAttributes":
// {"avatarUrl", "name"}}]}]}.
class JsonFriendListParser {
public:
    // One user per friend, in answer order, with the social entries that
    // have "networkId" and "provider" as strings (without an avatar address
    // the network's standard picture address). No "socialFriends" array: no
    // friends. All or nothing: text that is not JSON, a friend that is not
    // an object or lacks a string "id" gives an empty list and one warning
    // (which names the error, not the answer's content). Never throws.
    static std::vector<HalvernUser> parseHalvernUsers(const std::string& answer);
};

}  // namespace qcs
