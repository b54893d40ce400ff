#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/BaseSocialService.h"
#include "cloud/social/RequestMetaData.h"
#include "cloud/social/SocialServiceClass.h"
#include "cloud/social/linux/WeiboPackage.h"
#include "engine/util/JSON.h"

namespace social {

// The Sina Weibo service over the Weibo client package, registered as
// "Weibo" when the package has an application id and a redirect address:
// keeps the player's access token, reads the profile, posts statuses (with
// an image address when given), lists friends (ids or users) and sends
// invitations. Each request is kept under a tag until its answer. The user
// id and the expiry live in the user defaults; the token in a private
// encrypted file. Main thread only; made by create.
class SinaWeiboAdvancedService : public BaseSocialService,
                                 public WeiboPackageDelegate,
                                 public std::enable_shared_from_this<SinaWeiboAdvancedService> {
public:
    static constexpr const char* TOKEN_FILE = "qcs_weibo_token";
    static constexpr size_t FRIENDS_PAGE_THRESHOLD = 5000;

    static bool isAvailable();
    static bool isAvailable(const WeiboPackage& package);
    // "Weibo"
    static std::string serviceClassName();
    static SocialServiceClass serviceClass();
    static std::shared_ptr<SinaWeiboAdvancedService> create(
        std::shared_ptr<WeiboPackage> package = WeiboPackage::shared());

    // The status: text and URL joined by a blank, then a blank and the
    // mention under "Weibo".
    static std::string statusText(const std::string& text, const std::optional<std::string>& url,
                                  const std::map<std::string, std::string>& mentions);
    // Readers of the API's answers (outside input; null: no JSON object).
    static void setGetUserProfileResponse(SocialServiceResponse& response, const util::JSON& answer,
                                          const std::optional<std::string>& userId,
                                          const std::optional<std::string>& accessToken);
    static void setSharingResponse(SocialServiceResponse& response, const util::JSON& answer);
    static void setGetFriendIdsResponse(SocialServiceResponse& response, const util::JSON& answer);
    static void setGetFriendsResponse(SocialServiceResponse& response, const util::JSON& answer);
    static void setInviteFriendResponse(SocialServiceResponse& response, const util::JSON& answer);

    bool onOpenUrl(const std::optional<Url>& url, AppLinkData* appLinkData) override;
    void onActivate(bool) override {}
    bool isLoggedIn() override;
    // Logged in: the user id at once. Otherwise the authorisation runs, and
    // every login made meanwhile waits for its outcome too.
    void loginWithParams(const Parameters& parameters, LoginHandler completion) override;
    void logout() override;
    void unregister() override { logout(); }
    bool supportMultipleAccounts() override { return false; }
    bool isAccountAvailable() override { return true; }
    void accessAccountWithCompletionHandler(AccountsHandler) override {}
    void startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                      SocialResponseHandler completion) override;

    std::string serviceName() const override;
    std::string displayName() const override { return "Sina Weibo"; }
    std::optional<std::string> preferredAccount() const override { return m_preferredAccount; }
    void setPreferredAccount(const std::optional<std::string>& account) override { m_preferredAccount = account; }
    std::optional<std::vector<std::string>> cachedAccounts() const override { return std::nullopt; }
    std::optional<Color> brandColor() const override { return Color{211 / 255.0f, 35 / 255.0f, 34 / 255.0f, 1}; }

    const std::optional<std::string>& userId() const { return m_userId; }
    const std::optional<double>& expiresIn() const { return m_expiresIn; }
    size_t ongoingRequestCount() const { return m_ongoingRequests.size(); }

    // WeiboPackageDelegate
    void didReceiveAuthorizeResponse(const std::optional<std::string>& userId,
                                     const std::optional<std::string>& accessToken,
                                     std::optional<double> expirationDate) override;
    void didFinishLoading(const std::string& tag, const std::string& data) override;
    void didFail(const std::string& tag, const SocialError& error) override;

    struct Passkey {
        explicit Passkey() = default;
    };
    SinaWeiboAdvancedService(Passkey, std::shared_ptr<WeiboPackage> package);

private:
    void getUserProfile(const std::shared_ptr<const SocialServiceRequest>& request, SocialResponseHandler handler);
    void share(const std::shared_ptr<const SocialServiceRequest>& request, SocialResponseHandler handler);
    void getFriends(const std::shared_ptr<const SocialServiceRequest>& request, SocialResponseHandler handler);
    void inviteFriend(const std::shared_ptr<const SocialServiceRequest>& request, SocialResponseHandler handler);
    void send(const std::shared_ptr<const SocialServiceRequest>& request, SocialResponseHandler handler,
              const std::string& method, const std::string& path, const qcs::ParameterList& parameters);
    void readUserDefaults();
    void updateUserDefaults();
    std::string getRequestTag();
    std::string addOngoingRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                                  SocialResponseHandler handler);
    // Removes and gives the request of the tag; none (logged) when unknown.
    std::optional<RequestMetaData> takeOngoingRequest(const std::string& tag);

    std::shared_ptr<WeiboPackage> m_package;
    uint32_t m_requestTag = 0;
    std::map<std::string, RequestMetaData> m_ongoingRequests;
    std::optional<std::string> m_preferredAccount;
    std::optional<std::string> m_userId;
    std::optional<std::string> m_accessToken;
    std::optional<double> m_expiresIn;
    std::vector<LoginHandler> m_ongoingLoginHandlers;
    bool m_loginInProgress = false;
};

}  // namespace social
