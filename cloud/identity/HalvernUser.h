#pragma once

#include <string>
#include <vector>

#include "cloud/identity/AvatarAsset.h"
#include "cloud/identity/HalvernSocialNetworkProfile.h"

namespace util {
class JSON;
}

namespace qcs {

// Another player as the cloud describes one (a friend, a search result).
struct HalvernUser {
    std::string accountId;
    std::string nickName;
    std::vector<HalvernSocialNetworkProfile> socialNetworkProfiles;  // in the order read
    std::string extra;  // nothing in this system sets or reads it
    std::vector<AvatarAsset> avatarAssets;

    bool operator==(const HalvernUser&) const = default;

    void setAvatarAssets(const std::vector<AvatarAsset>& assets) { avatarAssets = assets; }
    std::vector<AvatarAsset> getAvatarAssets() const { return avatarAssets; }

    // The record form of the friends cache: {"accountId", "nickName",
    // "socialNetworkProfiles" (only when there is one)}; extra and the
    // avatar assets are not part of it.
    static util::JSON toJson(const HalvernUser& user);
    // The default user with what fits: the two strings when strings, every
    // element of a "socialNetworkProfiles" array (an element that is not an
    // object gives a default profile). Never fails.
    static HalvernUser fromJson(const util::JSON& json);
};

}  // namespace qcs
