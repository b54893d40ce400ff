/*
 * Answers login, profile and friends requests from the platform's local player object, which holds
 * the sign-in state. A login either completes at once or waits in a shared queue that the player's
 * authenticate handler empties. Requests are refused until the player is authenticated, then
 * sorted by their concrete type. Profiles are answered straight from the player, while friends
 * arrive through one or two chained asynchronous loads. Errors built here carry the platform's
 * name as their domain.
 */
#include "cloud/social/GameCenterService.h"

#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialService.h"
#include "engine/pf/GameCenterDelegate.h"

namespace social {

namespace {

const char* const TAG = "GameCenterService";

SocialError platformError(int code, const std::string& message) {
    return SocialError(PLATFORM_NAME, code, message);
}

}  // namespace

bool GameCenterService::isAvailable() {
    return pf::isGameCenterSupported();
}

std::string GameCenterService::serviceClassName() {
    return social::serviceName(PLATFORM);
}

// The factory uses make_shared because loginWithParams relies on weak_from_this, which gives an
// empty pointer for an object no shared_ptr owns; the authenticate handler would then return
// without completing a login.
SocialServiceClass GameCenterService::serviceClass() {
    return {&GameCenterService::isAvailable, &GameCenterService::serviceClassName,
            [] { return std::make_shared<GameCenterService>(); }};
}

GameCenterService::GameCenterService(std::shared_ptr<GameCenterLocalPlayer> player)
    : m_player(std::move(player)), m_serviceName(serviceClassName()) {}

bool GameCenterService::onOpenUrl(const std::optional<Url>&, AppLinkData*) {
    return false;
}

void GameCenterService::onActivate(bool) {}

bool GameCenterService::isLoggedIn() {
    return m_player->isAuthenticated();
}

void GameCenterService::loginWithParams(const Parameters&, LoginHandler completion) {
    if (m_player->isAuthenticated()) {
        onLoginHandler(completion, std::nullopt);
        return;
    }
    // Queued before the handler is installed, so a handler that runs at once already finds this
    // login.
    m_pendingLogins.push_back(std::move(completion));
    // A weak pointer keeps the handler, which the player holds, from extending the service's life.
    // If the service is gone when it fires, the waiting logins are dropped uncalled.
    std::weak_ptr<GameCenterService> weak = weak_from_this();
    m_player->setAuthenticateHandler([weak](const std::optional<SocialError>& error) {
        std::shared_ptr<GameCenterService> self = weak.lock();
        if (!self) return;
        // Taken out first: a completion may log in again.
        std::vector<LoginHandler> waiting;
        // The swap also leaves the member queue empty, so a later run of the handler does not
        // complete the same logins twice.
        waiting.swap(self->m_pendingLogins);
        for (const LoginHandler& completion : waiting) self->onLoginHandler(completion, error);
    });
}

// The player's state decides the outcome, not the error: an authenticated player means success
// even if an error came along. Otherwise only the error's message is kept, under
// ERROR_NOT_LOGGED_IN.
void GameCenterService::onLoginHandler(const LoginHandler& completion, const std::optional<SocialError>& error) {
    if (!completion) return;
    if (m_player->isAuthenticated()) {
        completion(m_player->playerID(), std::nullopt);
        return;
    }
    completion(std::nullopt, platformError(ERROR_NOT_LOGGED_IN, error ? error->message : "Nobody is signed in"));
}

void GameCenterService::logout() {}

void GameCenterService::unregister() {
    logout();
}

void GameCenterService::accessAccountWithCompletionHandler(AccountsHandler) {}

void GameCenterService::startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                                     SocialResponseHandler completion) {
    if (!m_player->isAuthenticated()) {
        completeWithError(completion, m_serviceName,
                          platformError(ERROR_NOT_LOGGED_IN, "The local player is not authenticated"));
        return;
    }
    // A null request passes both casts as null and ends in the unsupported answer, logged as
    // "none".
    if (dynamic_cast<const SocialGetUserProfileRequest*>(request.get())) {
        getUserProfile(completion);
        return;
    }
    if (auto friends = dynamic_cast<const SocialGetFriendsRequest*>(request.get())) {
        getFriends(*friends, completion);
        return;
    }
    SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "GameCenterService - Unknown request type: %s",
               request ? request->className() : "none");
    completeWithError(completion, m_serviceName,
                      platformError(ERROR_UNSUPPORTED_REQUEST, "Game Center does not handle this request"));
}

void GameCenterService::getUserProfile(const SocialResponseHandler& completion) {
    if (!completion) return;
    SocialServiceResponse response(m_serviceName);
    SocialUserProfile profile;
    profile.userId = m_player->playerID();
    profile.name = m_player->alias();
    profile.userName = m_player->alias();
    response.result = profile;
    completion(response);
}

void GameCenterService::getFriends(const SocialGetFriendsRequest& request, const SocialResponseHandler& completion) {
    if (!completion) return;
    SocialServiceResponse response(m_serviceName);
    // The pagination is not used: the network gives every friend at once.
    const bool withNames = request.getFriendsType != 0;
    // A local copy lets the callbacks hold the player without capturing the service, so a load can
    // finish after the service is destroyed.
    std::shared_ptr<GameCenterLocalPlayer> player = m_player;
    player->loadFriends([player, withNames, response, completion](const std::vector<std::string>& identifiers,
                                                                  const std::optional<SocialError>& error) {
        if (error) {
            onGetFriendsError(response, completion);
            return;
        }
        // Type 0 needs one load and yields ids alone; any other type, such as 1, starts a second
        // load to turn the ids into names.
        if (!withNames) {
            onGetFriendsTypeIDOnly(identifiers, response, completion);
            return;
        }
        player->loadPlayersForIdentifiers(
            identifiers, [response, completion](const std::vector<GameCenterLocalPlayer::Player>& players,
                                                const std::optional<SocialError>& error) {
                if (error)
                    onGetFriendsError(response, completion);
                else
                    onGetFriendsTypeIDAndName(players, response, completion);
            });
    });
}

// Shared by both loads, so the caller can't tell which one failed; the underlying error's details
// are not passed on. The response is taken by value because the callbacks hold it as a const
// capture.
void GameCenterService::onGetFriendsError(SocialServiceResponse response, const SocialResponseHandler& completion) {
    response.error = platformError(ERROR_GET_FRIENDS_FAILED, "Loading the friends failed");
    completion(response);
}

void GameCenterService::onGetFriendsTypeIDOnly(const std::vector<std::string>& identifiers,
                                               SocialServiceResponse response,
                                               const SocialResponseHandler& completion) {
    SocialGetFriendsResult result;
    for (const std::string& id : identifiers) {
        SocialUser user;
        user.userId = id;
        result.friends.push_back(std::move(user));
    }
    response.result = std::move(result);
    completion(response);
}

// The list follows the players the second load returned, not the identifiers asked for. No
// identifiers or players gives an empty list, still a successful result.
void GameCenterService::onGetFriendsTypeIDAndName(const std::vector<GameCenterLocalPlayer::Player>& players,
                                                  SocialServiceResponse response,
                                                  const SocialResponseHandler& completion) {
    SocialGetFriendsResult result;
    for (const GameCenterLocalPlayer::Player& player : players) {
        SocialUser user;
        user.userId = player.playerID;
        user.name = player.displayName;
        user.userName = player.alias;
        result.friends.push_back(std::move(user));
    }
    response.result = std::move(result);
    completion(response);
}

}  // namespace social
