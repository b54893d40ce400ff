/*
 * Assembles an account's profile, merging the external network identity into the list of social
 * profiles, and answers lookups in the personal attributes.
 */
#include "cloud/identity/UserProfile.h"

#include <algorithm>

namespace qcs {

UserProfile::UserProfile(const std::string& accountId, const std::string& publicAccountId,
                         const Attributes& personal, const Attributes& phoneNumber, const Attributes& facebook,
                         const std::vector<HalvernSocialNetworkProfile>& socialNetworkProfiles,
                         const std::vector<AvatarAsset>& avatarAssets,
                         const HalvernSocialNetworkProfile& externalNetwork)
    : m_accountId(accountId),
      m_publicAccountId(publicAccountId),
      m_personal(personal),
      m_phoneNumber(phoneNumber),
      m_facebook(facebook),
      m_avatarAssets(avatarAssets),
      m_externalNetwork(externalNetwork),
      m_socialNetworkProfiles(socialNetworkProfiles) {
    // An external profile lacking a network or a uid identifies nobody, so the list stays as
    // given; m_externalNetwork still keeps it.
    if (externalNetwork.network == SOCIAL_NETWORK_NONE || externalNetwork.uid.empty()) return;
    // Only network and uid are compared. If they match, the listed entry stays even where its
    // other fields differ.
    const bool listed = std::any_of(m_socialNetworkProfiles.begin(), m_socialNetworkProfiles.end(),
                                    [&](const HalvernSocialNetworkProfile& p) {
                                        return p.network == externalNetwork.network && p.uid == externalNetwork.uid;
                                    });
    if (!listed) m_socialNetworkProfiles.push_back(externalNetwork);
}

std::string UserProfile::getPersonalAttribute(const std::string& key) const {
    // Uses find because operator[] would insert missing keys and cannot be called on a const map.
    const auto it = m_personal.find(key);
    return it == m_personal.end() ? std::string() : it->second;
}

std::string UserProfile::getNickName() const {
    return getPersonalAttribute("nickName");
}

}  // namespace qcs
