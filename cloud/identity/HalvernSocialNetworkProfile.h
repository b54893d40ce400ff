#pragma once

#include <string>

#include "cloud/identity/SocialNetwork.h"

namespace util {
class JSON;
}

namespace qcs {

// A player's identity on one social network.
struct HalvernSocialNetworkProfile {
    SocialNetwork network = SOCIAL_NETWORK_NONE;
    std::string uid;
    std::string avatarUrl;
    std::string name;

    HalvernSocialNetworkProfile() = default;
    HalvernSocialNetworkProfile(SocialNetwork network, std::string uid, std::string avatarUrl, std::string name)
        : network(network), uid(std::move(uid)), avatarUrl(std::move(avatarUrl)), name(std::move(name)) {}

    bool operator==(const HalvernSocialNetworkProfile&) const = default;

    // {"avatarUrl", "name", "socialNetwork" (the number), "uid"}, all written.
    static util::JSON toJson(const HalvernSocialNetworkProfile& profile);
    // The default profile with what fits: "socialNetwork" when a number
    // (clamped to 32 bits), the three strings when strings. Never fails; a
    // value that is not an object gives the default profile.
    static HalvernSocialNetworkProfile fromJson(const util::JSON& json);
};

}  // namespace qcs
