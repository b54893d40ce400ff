#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cloud/identity/FriendsEvents.h"
#include "cloud/identity/HalvernSocialNetworkProfile.h"
#include "cloud/identity/HalvernUser.h"
#include "cloud/identity/SocialNetwork.h"
#include "cloud/identity/UserProfile.h"

namespace social {
class HalvernSocialManager;
}

namespace qcs {
class HalvernIdentity;
class IdentityLevel2;
}

namespace qcs::friends {

class HalvernFriendsImpl;

// The account's friends service: links the cloud account with a social
// network (connect), removes the link (disconnect), tells whether the
// account and the network signed in on this device are the same person
// (isConnected), and lists the account's friends as the cloud knows them
// (getFriends). Every configured network is checked, and connected again
// when it matches, at construction, after every account login and on
// application activation. Main thread only; every callback runs on the
// main thread: the refusals of connect and isConnected inside the call,
// every other outcome later.
//
// Callbacks are checked at entry: an empty one throws std::invalid_argument
// before anything changes. Workers share what they touch, so the facade may
// go while they run; their results are then dropped.
class HalvernFriends {
public:
    using ConnectSuccess = std::function<void(SocialNetwork, const HalvernSocialNetworkProfile&)>;
    using ConnectFailure = std::function<void(SocialNetwork, ConnectError)>;
    using IsConnectedSuccess = std::function<void(SocialNetwork, const HalvernSocialNetworkProfile& account,
                                                  const HalvernSocialNetworkProfile& network)>;
    using IsConnectedFailure = std::function<void(SocialNetwork, const HalvernSocialNetworkProfile& account,
                                                  const HalvernSocialNetworkProfile& network, IsConnectedError)>;
    using DisconnectCallback = std::function<void(SocialNetwork)>;
    using FriendsSuccess = std::function<void(const std::vector<HalvernUser>&)>;
    using FriendsFailure = std::function<void(GetFriendsError)>;

    // Over the process's social manager. Throws qcs::CloudServiceException
    // (code -1) for a null identity.
    HalvernFriends(HalvernIdentity* identity, const std::vector<SocialNetwork>& networks);
    // Over the given social manager (tests); a null one throws as well.
    HalvernFriends(HalvernIdentity* identity, social::HalvernSocialManager* socialManager,
                   const std::vector<SocialNetwork>& networks);
    virtual ~HalvernFriends();
    HalvernFriends(const HalvernFriends&) = delete;
    HalvernFriends& operator=(const HalvernFriends&) = delete;

    // True once every configured network's automatic check has ended.
    virtual bool isInitialized();
    virtual void isConnected(SocialNetwork network, const IsConnectedSuccess& onSuccess,
                             const IsConnectedFailure& onFailure);
    virtual void connect(SocialNetwork network, const ConnectSuccess& onSuccess, const ConnectFailure& onFailure);
    virtual void disconnect(SocialNetwork network, const DisconnectCallback& onSuccess,
                            const DisconnectCallback& onFailure);
    virtual void getFriends(const FriendsSuccess& onSuccess, const FriendsFailure& onFailure);
    virtual std::vector<SocialNetwork> getSocialNetworks();
    virtual IdentityLevel2* getIdentity();

private:
    std::shared_ptr<HalvernFriendsImpl> m_impl;
};

}  // namespace qcs::friends
