/*
 * Maps service values to their name texts and back; for values 1 to 6 the two functions undo each
 * other.
 */
#include "cloud/social/SocialService.h"

namespace social {

std::string serviceName(SocialService service) {
    switch (service) {
        case FACEBOOK: return FACEBOOK_NAME;
        case WEIBO: return WEIBO_NAME;
        case TWITTER: return TWITTER_NAME;
        case OTHERS: return OTHERS_NAME;
        case PLATFORM: return PLATFORM_NAME;
        case KAKAOTALK: return KAKAOTALK_NAME;
        // The enum's underlying type is fixed, so an integer such as 9 cast to it is legal and
        // lands here with NONE.
        default: return std::string();
    }
}

SocialService serviceFromName(const std::string& name) {
    // The order of the comparisons is the one the records were defined with.
    if (name == FACEBOOK_NAME) return FACEBOOK;
    if (name == WEIBO_NAME) return WEIBO;
    if (name == TWITTER_NAME) return TWITTER;
    if (name == PLATFORM_NAME) return PLATFORM;
    if (name == KAKAOTALK_NAME) return KAKAOTALK;
    if (name == OTHERS_NAME) return OTHERS;
    return NONE;
}

}  // namespace social
