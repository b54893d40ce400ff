#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/identity/HalvernFriends.h"
#include "cloud/identity/SocialNetworkConnectUser.h"
#include "cloud/identity/SocialNetworkConnector.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"

namespace social {
class GetFriendsResponse;
class GetUserProfileResponse;
}

namespace qcs::friends {

// The friends service's state, main thread only. Callbacks of the social
// manager and posted results hold it weakly; workers hold copies of what
// they need (the identity, the connector, the network's user) by shared
// ownership, never the implementation itself.
class HalvernFriendsImpl : public std::enable_shared_from_this<HalvernFriendsImpl> {
public:
    struct SocialNetworkInfo {
        // The user of the last connect's profile answer; null before one.
        std::shared_ptr<const SocialNetworkConnectUser> user;
        int32_t state = 0;  // 0 idle, 1 connecting, 2 connected
        HalvernSocialNetworkProfile profile;
        HalvernFriends::ConnectSuccess onConnected;
        HalvernFriends::ConnectFailure onConnectFailed;
    };

    HalvernFriendsImpl(HalvernIdentity* identity, social::HalvernSocialManager* socialManager);
    virtual ~HalvernFriendsImpl();

    // Subscribes and runs the first check; separate from the constructor so
    // that the subscriptions may hold the implementation weakly.
    void initialize(IdentityLevel2* identity, social::HalvernSocialManager* socialManager,
                    const std::vector<SocialNetwork>& networks);

    bool isInitialized() const { return pendingNetworks == 0; }
    void isConnected(SocialNetwork network, const HalvernFriends::IsConnectedSuccess& onSuccess,
                     const HalvernFriends::IsConnectedFailure& onFailure);
    void connect(SocialNetwork network, const HalvernFriends::ConnectSuccess& onSuccess,
                 const HalvernFriends::ConnectFailure& onFailure);
    void disconnect(SocialNetwork network, const HalvernFriends::DisconnectCallback& onSuccess,
                    const HalvernFriends::DisconnectCallback& onFailure);
    void getFriends(const HalvernFriends::FriendsSuccess& onSuccess, const HalvernFriends::FriendsFailure& onFailure);
    std::vector<SocialNetwork> getSocialNetworks() const { return socialNetworks; }
    IdentityLevel2* getIdentity() const { return identity.get(); }

    // The network state of a record (0 without one), for tests and the store.
    int32_t connectionState(SocialNetwork network) const;

private:
    void configureSocialManager();
    void updateSocialNetworks();
    void lowerPending();
    HalvernSocialNetworkProfile getAccountSocialNetworkProfile(SocialNetwork network) const;
    void requestSocialNetworkUserProfile(SocialNetwork network);
    void onSocialNetworkUserProfile(SocialNetwork network, const social::GetUserProfileResponse& response);
    void storeSocialNetworkUser(SocialNetwork network, const social::GetUserProfileResponse& response);
    void onSocialNetworkFriends(SocialNetwork network, const social::GetFriendsResponse& response);
    void onConnectFinished(bool success, SocialNetwork network);
    HalvernSocialNetworkProfile getConnectedProfile(SocialNetwork network) const;

    // Workers: each gets what it touches by value or shared ownership and
    // reports through a posted call that finds the implementation, if it
    // still lives, by a weak reference.
    static void connectSocialNetworkUser(const lang::Ptr<IdentityLevel2>& identity,
                                         const std::shared_ptr<SocialNetworkConnector>& connection,
                                         const std::shared_ptr<const SocialNetworkConnectUser>& user,
                                         const std::list<std::string>& friendIds,
                                         const std::weak_ptr<HalvernFriendsImpl>& self, SocialNetwork network);
    static void disconnectRequest(const lang::Ptr<IdentityLevel2>& identity, SocialNetwork network,
                                  const HalvernFriends::DisconnectCallback& onSuccess,
                                  const HalvernFriends::DisconnectCallback& onFailure);
    static void getFriendsRequest(const lang::Ptr<IdentityLevel2>& identity,
                                  const HalvernFriends::FriendsSuccess& onSuccess,
                                  const HalvernFriends::FriendsFailure& onFailure);

    lang::Ptr<IdentityLevel2> identity;
    social::HalvernSocialManager* socialManager = nullptr;
    std::shared_ptr<SocialNetworkConnector> connection;
    std::vector<SocialNetwork> socialNetworks;
    int32_t pendingNetworks = 0;
    std::map<SocialNetwork, SocialNetworkInfo> socialNetworkInfos;
    std::vector<lang::Ptr<lang::event::Link>> links;
};

}  // namespace qcs::friends
