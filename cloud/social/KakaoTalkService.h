#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/BaseSocialService.h"
#include "cloud/social/SocialAppRequest.h"
#include "cloud/social/SocialGetFriendsRequest.h"
#include "cloud/social/SocialGetUserProfileRequest.h"
#include "cloud/social/SocialServiceClass.h"

namespace social {

// Stands in the place of a service for that network without reaching any:
// its class is never available, so the manager never makes one. Nearly
// every operation logs a warning (tag "KakaoTalkService").
class KakaoTalkService : public BaseSocialService {
public:
    static bool isAvailable() { return false; }
    // "KakaoTalk"
    static std::string serviceClassName();
    static SocialServiceClass serviceClass();
    // The secret is not kept.
    static void setClientSecret(const std::string& secret);

    KakaoTalkService();
    ~KakaoTalkService() override;

    bool onOpenUrl(const std::optional<Url>& url, AppLinkData* appLinkData) override;
    void onActivate(bool active) override;
    bool isLoggedIn() override;
    // There is no account to give: the completion gets ERROR_NOT_LOGGED_IN,
    // never a success without one.
    void loginWithParams(const Parameters& parameters, LoginHandler completion) override;
    void logout() override;
    void unregister() override;
    bool supportMultipleAccounts() override;
    bool isAccountAvailable() override;
    void accessAccountWithCompletionHandler(AccountsHandler completion) override;
    void startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                      SocialResponseHandler completion) override;

    void getUserProfile(const std::shared_ptr<const SocialGetUserProfileRequest>& request,
                        const SocialResponseHandler& completion);
    void getFriends(const std::shared_ptr<const SocialGetFriendsRequest>& request,
                    const SocialResponseHandler& completion);
    void sendAppRequest(const std::shared_ptr<const SocialAppRequest>& request,
                        const SocialResponseHandler& completion);

    // The placeholder has no account, name or colour of its own to show.
    std::string serviceName() const override { return serviceClassName(); }
    std::string displayName() const override { return serviceClassName(); }
    std::optional<std::string> preferredAccount() const override { return std::nullopt; }
    void setPreferredAccount(const std::optional<std::string>&) override {}
    std::optional<std::vector<std::string>> cachedAccounts() const override { return std::nullopt; }
    std::optional<Color> brandColor() const override { return std::nullopt; }

private:
    static void answerNotLoggedIn(const SocialResponseHandler& completion);
};

}  // namespace social
