#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/identity/AvatarAsset.h"
#include "cloud/identity/HalvernSocialNetworkProfile.h"

namespace qcs {

// What the game knows of the logged-in player's account: its two ids, the
// personal, phone and Facebook attribute sets, the avatar pictures (and the
// local files of the downloaded ones) and its identities on social networks.
// A plain value.
class UserProfile {
public:
    using Attributes = std::map<std::string, std::string>;

    UserProfile() = default;
    // Note the order: the social networks before the avatars. When
    // externalNetwork names a network and a uid that no entry of
    // socialNetworkProfiles has, it is appended to them.
    UserProfile(const std::string& accountId, const std::string& publicAccountId, const Attributes& personal,
                const Attributes& phoneNumber, const Attributes& facebook,
                const std::vector<HalvernSocialNetworkProfile>& socialNetworkProfiles,
                const std::vector<AvatarAsset>& avatarAssets, const HalvernSocialNetworkProfile& externalNetwork);

    bool operator==(const UserProfile&) const = default;

    const std::string& getAccountId() const { return m_accountId; }
    const std::string& getPublicAccountId() const { return m_publicAccountId; }
    Attributes& getPersonal() { return m_personal; }
    const Attributes& getPersonal() const { return m_personal; }
    // "" when absent.
    std::string getPersonalAttribute(const std::string& key) const;
    std::string getNickName() const;
    Attributes& getPhoneNumber() { return m_phoneNumber; }
    const Attributes& getPhoneNumber() const { return m_phoneNumber; }
    const Attributes& getFacebook() const { return m_facebook; }
    void setAvatarPath(int dimension, const std::string& path) { m_avatarPaths[dimension] = path; }
    // The local file of each downloaded avatar, by dimension.
    const std::map<int, std::string>& getAvatarPaths() const { return m_avatarPaths; }
    std::vector<AvatarAsset> getAvatarAssets() const { return m_avatarAssets; }
    HalvernSocialNetworkProfile getExternalNetworkProfile() const { return m_externalNetwork; }
    std::vector<HalvernSocialNetworkProfile> getSocialNetworkProfiles() const { return m_socialNetworkProfiles; }

private:
    std::string m_accountId;
    std::string m_publicAccountId;
    Attributes m_personal;
    Attributes m_phoneNumber;
    Attributes m_facebook;
    std::map<int, std::string> m_avatarPaths;
    std::vector<AvatarAsset> m_avatarAssets;
    HalvernSocialNetworkProfile m_externalNetwork;
    std::vector<HalvernSocialNetworkProfile> m_socialNetworkProfiles;
};

}  // namespace qcs
