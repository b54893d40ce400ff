#pragma once

#include <string>

#include "cloud/identity/SocialNetwork.h"
#include "cloud/identity/SocialNetworkUser.h"
#include "cloud/social/GetUserProfileResponse.h"

namespace qcs {

// The user of a network as the social manager's profile answer gives it.
class SocialNetworkConnectUser : public SocialNetworkUser {
public:
    SocialNetworkConnectUser(SocialNetwork network, const social::GetUserProfileResponse& profile)
        : m_network(network), m_profile(profile) {}

    // "accessToken", "clientId" (the app id), "userId", "name", "avatarUrl"
    // (the picture address), each only when not empty; userName and the
    // custom parameters are not sent.
    Attributes getAttributes() const override;
    // socialNetworkName of the network ("" for one outside the table).
    std::string getProvider() const override;

    SocialNetwork getNetwork() const { return m_network; }
    const social::GetUserProfileResponse& getProfile() const { return m_profile; }

private:
    SocialNetwork m_network;
    social::GetUserProfileResponse m_profile;
};

}  // namespace qcs
