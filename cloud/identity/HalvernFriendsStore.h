#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cloud/identity/HalvernSocialNetworkProfile.h"
#include "cloud/identity/HalvernUser.h"
#include "cloud/identity/SocialNetwork.h"

namespace social {
class HalvernSocialManager;
}

namespace qcs::friends {

class HalvernFriends;
class HalvernFriendsStoreImpl;

// A local copy of the logged-in account's friend lists: the account's
// friends as the friends service lists them, and each configured social
// network's friends as the social manager lists them, merged (a friend's
// social profile without a name or picture takes them from the network's
// list) and kept in one encrypted local-storage file per account. Read when
// made; refreshed then, whenever a network has been connected, and after a
// change of account (which first replaces the lists with that account's
// file). Main thread only.
class HalvernFriendsStore {
public:
    using Friends = std::map<std::string, HalvernUser>;
    using SocialNetworkFriends = std::map<SocialNetwork, std::map<std::string, HalvernSocialNetworkProfile>>;

    // Over the process's social manager. friends must outlive the store;
    // onChanged may be empty.
    HalvernFriendsStore(HalvernFriends* friends, const std::function<void()>& onChanged);
    // Over the given social manager (tests).
    HalvernFriendsStore(HalvernFriends* friends, social::HalvernSocialManager* socialManager,
                        const std::function<void()>& onChanged);
    virtual ~HalvernFriendsStore();
    HalvernFriendsStore(const HalvernFriendsStore&) = delete;
    HalvernFriendsStore& operator=(const HalvernFriendsStore&) = delete;

    // Copies of the lists held now.
    Friends getFriends() const;
    SocialNetworkFriends getSocialNetworkFriends() const;

private:
    std::shared_ptr<HalvernFriendsStoreImpl> m_impl;
};

}  // namespace qcs::friends
