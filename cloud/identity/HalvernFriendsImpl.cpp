/*
 * Runs the linking of a cloud account with social networks as chains of asynchronous steps. A
 * connect goes from network login to the network's profile, then its friends, then a worker that
 * talks to the cloud, and ends in onConnectFinished, which settles the network's record and calls
 * the stored callback. Disconnecting and listing friends each use one worker that posts its
 * outcome back. The records, the pending count and the network list belong to the main thread, so
 * workers receive copies or shared objects instead of reading them. The automatic check chains
 * isConnected into connect for each configured network.
 */
#include "cloud/identity/HalvernFriendsImpl.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudEvents.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/Parameters.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/identity/IdentityRequest.h"
#include "cloud/identity/JsonFriendListParser.h"
#include "cloud/identity/UserProfileReader.h"
#include "cloud/social/GetFriendsRequest.h"
#include "cloud/social/GetFriendsResponse.h"
#include "cloud/social/GetUserProfileResponse.h"
#include "cloud/social/HalvernSocialManager.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Events.h"

namespace qcs::friends {

namespace {

// Workers hand their outcome over through this queue instead of calling back directly. The main
// thread's failures to start a worker use it too, where the caller expects its answer after the
// call has returned.
void postToMain(lang::event::Function call) {
    lang::event::post(lang::event::CALL_FUNCTION, call);
}

// Callers run this before their first side effect, so an empty callback leaves no record changed,
// no network logged out and no worker started.
template <class F>
void requireCallback(const F& callback, const char* where) {
    if (!callback) throw std::invalid_argument(std::string("HalvernFriends::") + where + ": empty callback");
}

// A detached worker; false when no thread could start.
bool startWorker(std::function<void()> body) {
    try {
        // The body is moved into the thread, so whatever it captured lives with the worker and not
        // with the caller's stack.
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(std::move(body)), false));
        return true;
    } catch (const std::exception& e) {
        lang::log::write("HalvernFriends", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "No worker thread: %s", e.what());
        // The exception ends here; each caller turns false into its own failure callback, so a
        // request without a thread still gets an answer.
        return false;
    }
}

social::SocialService serviceOf(SocialNetwork network) {
    return static_cast<social::SocialService>(toSocialService(network));
}

HalvernSocialNetworkProfile profileOf(SocialNetwork network, const social::User& user) {
    return HalvernSocialNetworkProfile(network, user.userId, user.profileImageURL, user.name);
}

// What a log line says of a failure: its code, never its text, which
// carries the server's answer.
std::string friendsFailureText(const std::exception& e) {
    // For example, a profile search answered with status 503 throws with that status and is logged
    // as "code 503", while the body it carries stays out of the log. Exceptions of other types get
    // the fixed text below.
    if (const auto* cloud = dynamic_cast<const CloudServiceException*>(&e))
        return "code " + std::to_string(cloud->getErrorCode());
    return "the answer could not be read";
}

// The profile search of the friends' ids: one profile per line of the
// answer. Anything but 200 throws with the status.
std::vector<HalvernUser> searchUserProfiles(IdentityLevel2* identity, const std::vector<std::string>& ids) {
    ParameterList form;
    // The same key is added once per friend, so three ids give three "publicAccountId" entries in
    // a single request.
    for (const std::string& id : ids) addParameter(form, "publicAccountId", id);
    IdentityRequest request("profile/search");
    request.setBody(FormDataBody(form));
    const net::HttpResponse answer = AuthenticatedHttpClient().post(identity, request, 0, 0);
    if (answer.status != 200) throw CloudServiceException(answer.body, answer.status);
    return readSearchedUsers(answer.body);
}

}  // namespace

// Only checks its arguments and stores nothing; the fields are filled by initialize, which must
// run before any other method is used.
HalvernFriendsImpl::HalvernFriendsImpl(HalvernIdentity* identity, social::HalvernSocialManager* manager) {
    if (!identity)
        throw CloudServiceException("HalvernFriendsImpl::HalvernFriendsImpl: Invalid 'identity' argument.", -1);
    if (!manager)
        throw CloudServiceException("HalvernFriendsImpl::HalvernFriendsImpl: Invalid 'socialManager' argument.", -1);
}

HalvernFriendsImpl::~HalvernFriendsImpl() = default;

// Needs an object already owned by a shared_ptr, because the check it may start calls
// weak_from_this. The fields are set before the listeners are added and the social manager is
// configured, since both paths read them.
void HalvernFriendsImpl::initialize(IdentityLevel2* level2, social::HalvernSocialManager* manager,
                                    const std::vector<SocialNetwork>& networks) {
    if (!manager)
        throw CloudServiceException("HalvernFriendsImpl::HalvernFriendsImpl: Invalid 'socialManager' argument.", -1);
    identity = level2;
    socialManager = manager;
    connection = std::make_shared<SocialNetworkConnector>(level2);
    socialNetworks = networks;
    // One automatic check is owed per configured network. With an empty list the count starts at 0
    // and isInitialized is true at once.
    pendingNetworks = static_cast<int32_t>(networks.size());
    // The links are released by the destructor on the main thread, so the
    // listeners never outlive this object.
    links.push_back(lang::event::listen(HalvernIdentity::LOGGED_IN, [this] { updateSocialNetworks(); }));
    // Activation can happen with nobody logged in, when there is no account profile to compare, so
    // that case waits for the login event.
    links.push_back(lang::event::listen(APPLICATION_ACTIVATED, [this] {
        if (identity->isLoggedIn()) updateSocialNetworks();
    }));
    configureSocialManager();
}

// The social manager learns its services before the first check asks it about any of them. Without
// a logged-in account no check starts here, so with at least one network isInitialized stays false
// until a later login or activation runs one.
void HalvernFriendsImpl::configureSocialManager() {
    std::vector<social::SocialService> services;
    for (SocialNetwork network : socialNetworks) services.push_back(serviceOf(network));
    socialManager->configure(services);
    if (identity->isLoggedIn()) updateSocialNetworks();
}

void HalvernFriendsImpl::lowerPending() {
    // Later passes use the same callbacks but never raise the count again, so it must stop at 0.
    // With two networks the first pass takes it from 2 to 0, and the two calls of the next pass
    // leave it there; a negative count would make isInitialized false again.
    if (pendingNetworks >= 1) --pendingNetworks;
}

// Each network's check lowers the count at its end, whichever way it ends: a failed isConnected
// lowers it directly, a matching one goes on to connect, and both of connect's callbacks lower it.
// A refusal such as ALREADY_CONNECTING therefore counts as an end too.
void HalvernFriendsImpl::updateSocialNetworks() {
    std::weak_ptr<HalvernFriendsImpl> weak = weak_from_this();
    auto lower = [weak] {
        if (auto self = weak.lock()) self->lowerPending();
    };
    // isConnected can call back before it returns, so the loop walks its own copy of the list and
    // does not depend on the member meanwhile.
    for (SocialNetwork network : std::vector<SocialNetwork>(socialNetworks)) {
        isConnected(
            network,
            [weak, lower](SocialNetwork n, const HalvernSocialNetworkProfile&, const HalvernSocialNetworkProfile&) {
                auto self = weak.lock();
                if (!self) return;
                self->connect(
                    n, [lower](SocialNetwork, const HalvernSocialNetworkProfile&) { lower(); },
                    [lower](SocialNetwork, ConnectError) { lower(); });
            },
            [lower](SocialNetwork, const HalvernSocialNetworkProfile&, const HalvernSocialNetworkProfile&,
                    IsConnectedError) { lower(); });
    }
}

// Returns the first entry for the network in the account's profile. Without one the result has an
// empty uid, which isConnected reads as NO_PROFILE.
HalvernSocialNetworkProfile HalvernFriendsImpl::getAccountSocialNetworkProfile(SocialNetwork network) const {
    for (const HalvernSocialNetworkProfile& profile : identity->getUserProfile().getSocialNetworkProfiles())
        if (profile.network == network) return profile;
    return HalvernSocialNetworkProfile(network, "", "", "");
}

// The tests go from local knowledge to a request to the network, and the first that fails decides
// the error. The failure callback gets as much as is known by then: two blank profiles without an
// account link, the account's profile and a blank one when the network is not logged in, and both
// when the uids differ.
void HalvernFriendsImpl::isConnected(SocialNetwork network, const HalvernFriends::IsConnectedSuccess& onSuccess,
                                     const HalvernFriends::IsConnectedFailure& onFailure) {
    requireCallback(onSuccess, "isConnected");
    requireCallback(onFailure, "isConnected");
    const HalvernSocialNetworkProfile blank(network, "", "", "");
    if (network == SOCIAL_NETWORK_NONE) {
        onFailure(network, blank, blank, IsConnectedError::NOT_SUPPORTED);
        return;
    }
    const HalvernSocialNetworkProfile account = getAccountSocialNetworkProfile(network);
    if (account.uid.empty()) {
        onFailure(network, blank, blank, IsConnectedError::NO_PROFILE);
        return;
    }
    if (!socialManager->isLoggedIn(serviceOf(network))) {
        onFailure(network, account, blank, IsConnectedError::NOT_LOGGED_IN);
        return;
    }
    // The answer is compared with the account profile read before the request, not with the one
    // current when it arrives. The lambda holds copies only and does not use this object.
    socialManager->getUserProfile(
        serviceOf(network), [network, account, onSuccess, onFailure](const social::GetUserProfileResponse& response) {
            const HalvernSocialNetworkProfile user = profileOf(network, response.user);
            // A failed answer has no user to compare: the network gave none.
            if (response.result != 1)
                onFailure(network, account, user, IsConnectedError::NOT_LOGGED_IN);
            else if (user.uid == account.uid)
                onSuccess(network, account, user);
            else
                onFailure(network, account, user, IsConnectedError::UID_NOT_MATCHED);
        });
}

// Starts the chain and keeps the callbacks in the network's record until onConnectFinished uses
// them. Each way out of the chain has to reach that method, or the record would stay in state 1
// and later connects would be refused.
void HalvernFriendsImpl::connect(SocialNetwork network, const HalvernFriends::ConnectSuccess& onSuccess,
                                 const HalvernFriends::ConnectFailure& onFailure) {
    requireCallback(onSuccess, "connect");
    requireCallback(onFailure, "connect");
    if (network == SOCIAL_NETWORK_NONE) {
        onFailure(network, ConnectError::NOT_SUPPORTED);
        return;
    }
    auto found = socialNetworkInfos.find(network);
    // Only state 1 refuses. A network in state 2 may connect again and runs the whole chain anew,
    // which the automatic check does after each login when the uids match.
    if (found != socialNetworkInfos.end() && found->second.state == 1) {
        onFailure(network, ConnectError::ALREADY_CONNECTING);
        return;
    }
    // The record is complete before the social manager is asked for anything, so an answer finds
    // its callbacks and a second connect sees state 1. Callbacks left from an earlier attempt are
    // replaced here.
    SocialNetworkInfo& info = socialNetworkInfos[network];
    info.state = 1;
    info.onConnected = onSuccess;
    info.onConnectFailed = onFailure;
    const social::SocialService service = serviceOf(network);
    // With a session already open the login step is skipped and the chain starts at the profile
    // request.
    if (socialManager->isLoggedIn(service)) {
        requestSocialNetworkUserProfile(network);
        return;
    }
    std::weak_ptr<HalvernFriendsImpl> weak = weak_from_this();
    socialManager->login(service, [weak, network](bool success, const std::string&) {
        auto self = weak.lock();
        if (!self) return;
        if (success)
            self->requestSocialNetworkUserProfile(network);
        else
            self->onConnectFinished(false, network);
    });
}

// Both branches of connect meet here, after an existing session or a successful login. The weak
// reference lets a late answer be dropped when the implementation is gone.
void HalvernFriendsImpl::requestSocialNetworkUserProfile(SocialNetwork network) {
    std::weak_ptr<HalvernFriendsImpl> weak = weak_from_this();
    socialManager->getUserProfile(serviceOf(network), [weak, network](const social::GetUserProfileResponse& response) {
        if (auto self = weak.lock()) self->onSocialNetworkUserProfile(network, response);
    });
}

void HalvernFriendsImpl::onSocialNetworkUserProfile(SocialNetwork asked,
                                                    const social::GetUserProfileResponse& response) {
    // The network the answer names; a service that names none is taken for
    // the one asked, so that its record leaves "connecting".
    SocialNetwork network = fromSocialService(response.service);
    if (network == SOCIAL_NETWORK_NONE) network = asked;
    if (response.result != 1) {
        onConnectFinished(false, network);
        return;
    }
    // The user has to be stored before the friends are requested, because onSocialNetworkFriends
    // takes it from the record for the worker.
    storeSocialNetworkUser(network, response);
    social::GetFriendsRequest request;
    request.getFriendsType = 0;
    std::weak_ptr<HalvernFriendsImpl> weak = weak_from_this();
    socialManager->getFriends(request, serviceOf(network),
                              [weak, network](const social::GetFriendsResponse& friends) {
                                  if (auto self = weak.lock()) self->onSocialNetworkFriends(network, friends);
                              });
}

// One answer fills both fields: user goes to the worker that links the account, profile is what a
// successful connect reports. Replacing the pointer does not disturb a worker that still holds the
// earlier user, since that object is const and shared.
void HalvernFriendsImpl::storeSocialNetworkUser(SocialNetwork network, const social::GetUserProfileResponse& response) {
    SocialNetworkInfo& info = socialNetworkInfos[network];
    info.user = std::make_shared<const SocialNetworkConnectUser>(network, response);
    info.profile = profileOf(network, response.user);
}

void HalvernFriendsImpl::onSocialNetworkFriends(SocialNetwork network, const social::GetFriendsResponse& response) {
    if (response.result != 1) {
        onConnectFinished(false, network);
        return;
    }
    std::list<std::string> ids;
    // push_front reverses the order, so an answer listing a, b, c gives the ids c, b, a.
    for (const social::User& user : response.friends) ids.push_front(user.userId);
    // The worker gets its network's user now: it never reads the records,
    // which the main thread may change meanwhile.
    const std::shared_ptr<const SocialNetworkConnectUser> user = socialNetworkInfos[network].user;
    std::weak_ptr<HalvernFriendsImpl> weak = weak_from_this();
    // The lambda copies the owning pointers to the identity and the connector, which keeps both
    // alive while the worker runs even if this object is destroyed. If no thread starts, the
    // attempt is finished directly, as this code is already on the main thread.
    if (!startWorker([id = identity, connection = connection, user, ids, weak, network] {
            connectSocialNetworkUser(id, connection, user, ids, weak, network);
        }))
        onConnectFinished(false, network);
}

// Runs on the worker and has no access to the records. It links the user and the friend ids
// through the connector, then posts the outcome to the main thread, where the weak reference is
// resolved.
void HalvernFriendsImpl::connectSocialNetworkUser(const lang::Ptr<IdentityLevel2>& identity,
                                                  const std::shared_ptr<SocialNetworkConnector>& connection,
                                                  const std::shared_ptr<const SocialNetworkConnectUser>& user,
                                                  const std::list<std::string>& friendIds,
                                                  const std::weak_ptr<HalvernFriendsImpl>& self,
                                                  SocialNetwork network) {
    bool success = false;
    // No user: nothing was linked, which is no success.
    if (user) {
        try {
            connection->connect(user.get(), friendIds);
            // Fetches the account's profile again after linking, since isConnected looks there for
            // the network's uid. Success is set only after both calls return, so a throw from
            // either reports a failed connect.
            identity->fetchUserProfile(identity->getCurrentAccessToken());
            success = true;
        } catch (const std::exception& e) {
            lang::log::write("HalvernFriends", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "Connecting %s failed: %s", socialNetworkName(network).c_str(),
                             friendsFailureText(e).c_str());
        }
    }
    postToMain([self, success, network] {
        // The record is settled first, so a listener of CONNECT_FINISHED sees the new state. The
        // event is sent even when the implementation no longer exists.
        if (auto impl = self.lock()) impl->onConnectFinished(success, network);
        lang::event::call(CONNECT_FINISHED, success, network);
    });
}

// The common end of every connect attempt, on the main thread. The callback is copied and the
// state leaves 1 before it is called: the callback may itself call connect, which must not be
// refused as ALREADY_CONNECTING and which overwrites the stored functions, including the one still
// running.
void HalvernFriendsImpl::onConnectFinished(bool success, SocialNetwork network) {
    SocialNetworkInfo& info = socialNetworkInfos[network];
    if (success) {
        const HalvernFriends::ConnectSuccess onConnected = info.onConnected;
        info.state = 2;
        const HalvernSocialNetworkProfile profile = getConnectedProfile(network);
        if (onConnected) onConnected(network, profile);
        // Posted rather than called, so listeners run after the connect callback has returned.
        lang::event::post(SOCIAL_NETWORK_CONNECTED, network);
    } else {
        const HalvernFriends::ConnectFailure onConnectFailed = info.onConnectFailed;
        info.state = 0;
        if (onConnectFailed) onConnectFailed(network, ConnectError::FAILED);
    }
}

// Uses find, so that asking about a network does not create a record for it. An unknown network
// gives a default-made profile.
HalvernSocialNetworkProfile HalvernFriendsImpl::getConnectedProfile(SocialNetwork network) const {
    auto found = socialNetworkInfos.find(network);
    return found == socialNetworkInfos.end() ? HalvernSocialNetworkProfile() : found->second.profile;
}

// A network that was never connected has no record and counts as idle, the same 0 that a failed
// attempt leaves behind.
int32_t HalvernFriendsImpl::connectionState(SocialNetwork network) const {
    auto found = socialNetworkInfos.find(network);
    return found == socialNetworkInfos.end() ? 0 : found->second.state;
}

// The device's session with the network is closed first, on the main thread, and the cloud link is
// removed by a worker afterwards. The logout is not undone when the cloud refuses, so onFailure
// can arrive with the network already logged out.
void HalvernFriendsImpl::disconnect(SocialNetwork network, const HalvernFriends::DisconnectCallback& onSuccess,
                                    const HalvernFriends::DisconnectCallback& onFailure) {
    requireCallback(onSuccess, "disconnect");
    requireCallback(onFailure, "disconnect");
    socialManager->logout(serviceOf(network));
    if (!startWorker([id = identity, network, onSuccess, onFailure] {
            disconnectRequest(id, network, onSuccess, onFailure);
        }))
        postToMain([onFailure, network] { onFailure(network); });
}

// Runs on the worker. Only status 200 followed by a profile fetch that does not throw counts as
// success. Another status leads to onFailure without a log line, while an exception is logged
// first.
void HalvernFriendsImpl::disconnectRequest(const lang::Ptr<IdentityLevel2>& identity, SocialNetwork network,
                                           const HalvernFriends::DisconnectCallback& onSuccess,
                                           const HalvernFriends::DisconnectCallback& onFailure) {
    bool success = false;
    try {
        ParameterList form;
        addParameter(form, "provider", socialNetworkName(network));
        IdentityRequest request("external/disconnect");
        request.setBody(FormDataBody(form));
        const net::HttpResponse answer = AuthenticatedHttpClient().post(identity.get(), request, 0, 0);
        if (answer.status == 200) {
            // Renews the identity's copy of the profile, from which isConnected reads the
            // account's linked networks.
            identity->fetchUserProfile(identity->getCurrentAccessToken());
            success = true;
        }
    } catch (const std::exception& e) {
        lang::log::write("HalvernFriends", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Disconnecting %s failed: %s", socialNetworkName(network).c_str(),
                         friendsFailureText(e).c_str());
    }
    const HalvernFriends::DisconnectCallback& callback = success ? onSuccess : onFailure;
    // callback is a reference to one of the parameters, but capturing it by value copies the
    // function, so the posted call does not depend on the worker's arguments.
    postToMain([callback, network] { callback(network); });
}

// Nothing is cached here: each call starts its own worker and request, and two calls at once run
// independently.
void HalvernFriendsImpl::getFriends(const HalvernFriends::FriendsSuccess& onSuccess,
                                    const HalvernFriends::FriendsFailure& onFailure) {
    requireCallback(onSuccess, "getFriends");
    requireCallback(onFailure, "getFriends");
    if (!startWorker([id = identity, onSuccess, onFailure] { getFriendsRequest(id, onSuccess, onFailure); }))
        postToMain([onFailure] { onFailure(GetFriendsError::REQUEST_FAILED); });
}

// Runs on the worker in two requests: the friend list, then a profile search that supplies names
// and avatars. Exactly one callback is posted on each path. A bad status on the list gives
// BAD_RESPONSE; an exception, including the one searchUserProfiles throws for a bad status, gives
// REQUEST_FAILED and no partial list.
void HalvernFriendsImpl::getFriendsRequest(const lang::Ptr<IdentityLevel2>& identity,
                                           const HalvernFriends::FriendsSuccess& onSuccess,
                                           const HalvernFriends::FriendsFailure& onFailure) {
    try {
        const net::HttpResponse answer = AuthenticatedHttpClient().get(identity.get(), IdentityRequest("friends"), 0);
        if (answer.status != 200) {
            postToMain([onFailure] { onFailure(GetFriendsError::BAD_RESPONSE); });
            return;
        }
        std::vector<HalvernUser> friends = JsonFriendListParser::parseHalvernUsers(answer.body);
        // An account without friends skips the search and succeeds with an empty list.
        if (!friends.empty()) {
            std::vector<std::string> ids;
            for (const HalvernUser& user : friends) ids.push_back(user.accountId);
            const std::vector<HalvernUser> found = searchUserProfiles(identity.get(), ids);
            for (HalvernUser& user : friends) {
                for (const HalvernUser& result : found) {
                    // Matching goes by account id and not by position, so the answer may come in
                    // another order or lack some friends. With friends A and B and a result for B
                    // only, B takes the found nickname and avatar while A keeps what the friend
                    // list gave. The first match wins.
                    if (result.accountId != user.accountId) continue;
                    user.avatarAssets = result.avatarAssets;
                    user.nickName = result.nickName;
                    break;
                }
            }
        }
        postToMain([onSuccess, friends] { onSuccess(friends); });
    } catch (const std::exception& e) {
        lang::log::write("HalvernFriends", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "The friends request failed: %s", friendsFailureText(e).c_str());
        postToMain([onFailure] { onFailure(GetFriendsError::REQUEST_FAILED); });
    }
}

}  // namespace qcs::friends
