/*
 * Turns a stored social profile into the name and value pairs and the provider name that a link
 * request needs, working only from the copies taken at construction.
 */
#include "cloud/identity/SocialNetworkConnectUser.h"

namespace qcs {

SocialNetworkUser::Attributes SocialNetworkConnectUser::getAttributes() const {
    Attributes attributes;
    // Skipping empty values here means an absent field is left out, not sent blank.
    auto add = [&attributes](const char* name, const std::string& value) {
        if (!value.empty()) attributes.emplace_back(name, value);
    };
    add("accessToken", m_profile.accessToken);
    add("clientId", m_profile.appId);
    add("userId", m_profile.user.userId);
    add("name", m_profile.user.name);
    add("avatarUrl", m_profile.user.profileImageURL);
    return attributes;
}

std::string SocialNetworkConnectUser::getProvider() const {
    return socialNetworkName(m_network);
}

}  // namespace qcs
