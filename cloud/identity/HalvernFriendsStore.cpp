/*
 * Passes the store's construction and its two getters on to a shared implementation that holds the
 * lists. The implementation is made first and started by a separate call, after which the getters
 * can be used.
 */
#include "cloud/identity/HalvernFriendsStore.h"

#include "cloud/identity/HalvernFriendsStoreImpl.h"
#include "cloud/social/HalvernSocialManager.h"

namespace qcs::friends {

HalvernFriendsStore::HalvernFriendsStore(HalvernFriends* friends, const std::function<void()>& onChanged)
    : HalvernFriendsStore(friends, social::HalvernSocialManager::getInstance(), onChanged) {}

HalvernFriendsStore::HalvernFriendsStore(HalvernFriends* friends, social::HalvernSocialManager* socialManager,
                                         const std::function<void()>& onChanged)
    : m_impl(std::make_shared<HalvernFriendsStoreImpl>(friends, socialManager, onChanged)) {
    // Called only once m_impl owns the object, so start runs with a shared owner in place, which
    // it would not have inside the implementation's own constructor.
    m_impl->start();
}

HalvernFriendsStore::~HalvernFriendsStore() = default;

HalvernFriendsStore::Friends HalvernFriendsStore::getFriends() const {
    return m_impl->getFriends();
}

HalvernFriendsStore::SocialNetworkFriends HalvernFriendsStore::getSocialNetworkFriends() const {
    return m_impl->getSocialNetworkFriends();
}

}  // namespace qcs::friends
