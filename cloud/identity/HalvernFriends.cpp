/*
 * Forwards each public call unchanged to one shared implementation object, which holds the state
 * and does the work. Construction takes two steps: the implementation is first made under shared
 * ownership, then initialized with the identity, the social manager and the networks.
 */
#include "cloud/identity/HalvernFriends.h"

#include "cloud/identity/HalvernFriendsImpl.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/social/HalvernSocialManager.h"

namespace qcs::friends {

HalvernFriends::HalvernFriends(HalvernIdentity* identity, const std::vector<SocialNetwork>& networks)
    : HalvernFriends(identity, social::HalvernSocialManager::getInstance(), networks) {}

HalvernFriends::HalvernFriends(HalvernIdentity* identity, social::HalvernSocialManager* socialManager,
                               const std::vector<SocialNetwork>& networks)
    : m_impl(std::make_shared<HalvernFriendsImpl>(identity, socialManager)) {
    // This has to follow make_shared: the first check may start here and takes weak references to
    // the implementation, which would be empty without a shared owner. The implementation's
    // constructor has already thrown for a null identity, so the call through identity is reached
    // only with a real one.
    m_impl->initialize(identity->getIdentityLevel2(), socialManager, networks);
}

HalvernFriends::~HalvernFriends() = default;

bool HalvernFriends::isInitialized() {
    return m_impl->isInitialized();
}

void HalvernFriends::isConnected(SocialNetwork network, const IsConnectedSuccess& onSuccess,
                                 const IsConnectedFailure& onFailure) {
    m_impl->isConnected(network, onSuccess, onFailure);
}

void HalvernFriends::connect(SocialNetwork network, const ConnectSuccess& onSuccess, const ConnectFailure& onFailure) {
    m_impl->connect(network, onSuccess, onFailure);
}

void HalvernFriends::disconnect(SocialNetwork network, const DisconnectCallback& onSuccess,
                                const DisconnectCallback& onFailure) {
    m_impl->disconnect(network, onSuccess, onFailure);
}

void HalvernFriends::getFriends(const FriendsSuccess& onSuccess, const FriendsFailure& onFailure) {
    m_impl->getFriends(onSuccess, onFailure);
}

std::vector<SocialNetwork> HalvernFriends::getSocialNetworks() {
    return m_impl->getSocialNetworks();
}

IdentityLevel2* HalvernFriends::getIdentity() {
    return m_impl->getIdentity();
}

}  // namespace qcs::friends
