#pragma once

#include <cstdint>
#include <string>

namespace qcs {

// The social networks an account can be linked with, as the identity
// service names them.
enum SocialNetwork : int32_t {
    SOCIAL_NETWORK_NONE = 0,
    SOCIAL_NETWORK_FACEBOOK = 1,    // "facebook"
    SOCIAL_NETWORK_SINAWEIBO = 2,   // "sinaweibo"
    SOCIAL_NETWORK_GAMECENTER = 3,  // "gamecenter"
    SOCIAL_NETWORK_KAKAOTALK = 4,   // "kakaotalk"
};

// The provider name of 1 to 4; "" for every other value.
std::string socialNetworkName(SocialNetwork network);
// The exact, case-sensitive provider names give 1 to 4; any other text 0.
SocialNetwork socialNetworkFromName(const std::string& name);
// To and from the social manager's service numbers (social::SocialService:
// 0 none, 1 Facebook, 2 Weibo, 3 Twitter, 4 Others, 5 Platform, 6
// KakaoTalk): 1 -> 1, 2 -> 2, 3 -> 5, 4 -> 6; anything else 0.
int32_t toSocialService(SocialNetwork network);
// 1 -> 1, 2 -> 2, 5 -> 3, 6 -> 4; Twitter, Others and anything else 0.
SocialNetwork fromSocialService(int32_t service);
// The standard picture address of a user of facebook or sinaweibo (the
// network's picture root, the percent-encoded uid, the network's suffix);
// "" for the other networks. Makes no request.
std::string socialNetworkAvatarUrl(SocialNetwork network, const std::string& uid);

}  // namespace qcs
