/*
 * Translates a social network between its enum value, its name, its service number and its picture
 * address. The tables are indexed by value minus one, so their order must follow the numbering.
 * The range checks come before the indexing and answer with "", 0 or SOCIAL_NETWORK_NONE for
 * values outside the tables.
 */
#include "cloud/identity/SocialNetwork.h"

#include "cloud/core/Parameters.h"
#include "engine/Settings.h"

namespace qcs {

namespace {

constexpr const char* kNames[] = {"facebook", "sinaweibo", "gamecenter", "kakaotalk"};

}  // namespace

std::string socialNetworkName(SocialNetwork network) {
    if (network < 1 || network > 4) return "";
    return kNames[network - 1];
}

// The match is exact, including case: "gamecenter" sits at index 2 and gives 3, while "GameCenter"
// gives SOCIAL_NETWORK_NONE.
SocialNetwork socialNetworkFromName(const std::string& name) {
    for (int32_t i = 0; i < 4; ++i)
        if (name == kNames[i]) return static_cast<SocialNetwork>(i + 1);
    return SOCIAL_NETWORK_NONE;
}

int32_t toSocialService(SocialNetwork network) {
    // Inverse of kNetworks in fromSocialService, so change both together. Network 3 reads
    // kServices[2] and gives 5; service 5 reads kNetworks[4] and leads back to it.
    static const int32_t kServices[] = {1, 2, 5, 6};
    if (network < 1 || network > 4) return 0;
    return kServices[network - 1];
}

SocialNetwork fromSocialService(int32_t service) {
    // Service numbers 3 and 4 have no network here; their slots are filled so that 5 and 6 land on
    // indexes 4 and 5.
    static const SocialNetwork kNetworks[] = {SOCIAL_NETWORK_FACEBOOK, SOCIAL_NETWORK_SINAWEIBO,
                                              SOCIAL_NETWORK_NONE,     SOCIAL_NETWORK_NONE,
                                              SOCIAL_NETWORK_GAMECENTER, SOCIAL_NETWORK_KAKAOTALK};
    if (service < 1 || service > 6) return SOCIAL_NETWORK_NONE;
    return kNetworks[service - 1];
}

std::string socialNetworkAvatarUrl(SocialNetwork network, const std::string& uid) {
    // The uid comes from a server or a network: encoded, it cannot change
    // the address's path or query.
    switch (network) {
        case SOCIAL_NETWORK_SINAWEIBO:
            return std::string(settings::kWeiboPictureRoot) + urlEncode(uid) + "/180/0/1";
        case SOCIAL_NETWORK_FACEBOOK:
            return std::string(settings::kFacebookPictureRoot) + urlEncode(uid) + "/picture?type=normal";
        // Game Center, KakaoTalk and unknown values have no picture address built here, so callers
        // must expect an empty string.
        default:
            return "";
    }
}

}  // namespace qcs
