#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/BaseSocialService.h"
#include "cloud/social/SocialGetFriendsRequest.h"
#include "cloud/social/SocialGetUserProfileRequest.h"
#include "cloud/social/SocialServiceClass.h"
#include "cloud/social/linux/GameCenterLocalPlayer.h"

namespace social {

// The social service of the game network, registered as "Platform": logs
// the local player in, gives the player's id and alias as the profile and
// lists the player's friends. It does not share, send app requests, open
// URLs or hold accounts. Its errors have the domain "Platform".
class GameCenterService : public BaseSocialService, public std::enable_shared_from_this<GameCenterService> {
public:
    // The platform's switch (always on in this build).
    static bool isAvailable();
    // "Platform"
    static std::string serviceClassName();
    static SocialServiceClass serviceClass();

    // Over the process's local player unless given another (tests).
    explicit GameCenterService(std::shared_ptr<GameCenterLocalPlayer> player = GameCenterLocalPlayer::localPlayer());

    bool onOpenUrl(const std::optional<Url>& url, AppLinkData* appLinkData) override;
    void onActivate(bool active) override;
    bool isLoggedIn() override;
    // Parameters are ignored. Reports once per call: with the player's id
    // when authenticated, else ERROR_NOT_LOGGED_IN; at once when the player
    // is authenticated already.
    void loginWithParams(const Parameters& parameters, LoginHandler completion) override;
    // Does nothing: the player signs out in the system, not in the game.
    void logout() override;
    void unregister() override;
    bool supportMultipleAccounts() override { return false; }
    bool isAccountAvailable() override { return true; }
    // Never calls the completion: the service has no accounts.
    void accessAccountWithCompletionHandler(AccountsHandler completion) override;
    // Profile and friends requests; any other kind gets ERROR_UNSUPPORTED_REQUEST.
    void startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                      SocialResponseHandler completion) override;

    std::string serviceName() const override { return m_serviceName; }
    std::string displayName() const override { return "Game Center"; }
    std::optional<std::string> preferredAccount() const override { return m_preferredAccount; }
    void setPreferredAccount(const std::optional<std::string>& account) override { m_preferredAccount = account; }
    std::optional<std::vector<std::string>> cachedAccounts() const override { return std::nullopt; }
    std::optional<Color> brandColor() const override { return std::nullopt; }

private:
    void onLoginHandler(const LoginHandler& completion, const std::optional<SocialError>& platformError);
    void getUserProfile(const SocialResponseHandler& completion);
    void getFriends(const SocialGetFriendsRequest& request, const SocialResponseHandler& completion);
    static void onGetFriendsError(SocialServiceResponse response, const SocialResponseHandler& completion);
    static void onGetFriendsTypeIDOnly(const std::vector<std::string>& identifiers, SocialServiceResponse response,
                                       const SocialResponseHandler& completion);
    static void onGetFriendsTypeIDAndName(const std::vector<GameCenterLocalPlayer::Player>& players,
                                          SocialServiceResponse response, const SocialResponseHandler& completion);

    std::shared_ptr<GameCenterLocalPlayer> m_player;
    const std::string m_serviceName;
    std::optional<std::string> m_preferredAccount;
    // Logins waiting for the platform's answer. The platform runs its handler
    // again whenever it authenticates anew; each login is reported only once.
    std::vector<LoginHandler> m_pendingLogins;
};

}  // namespace social
