#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/BaseSocialService.h"
#include "cloud/social/SocialGetFriendsRequest.h"
#include "cloud/social/SocialServiceClass.h"
#include "cloud/social/SocialSharingRequest.h"
#include "cloud/social/SocialUserProfile.h"
#include "cloud/social/linux/ReverseAuthentication.h"
#include "cloud/social/linux/SignedRequest.h"
#include "cloud/social/linux/SystemAccountStore.h"
#include "cloud/social/linux/TwitterSettings.h"

namespace social {

// The Twitter social service, registered as "Twitter": uses the accounts
// of the system account store, prefers one of them, posts statuses and
// lists the ids of the accounts the player follows, page by page, with
// requests signed for the preferred account. The logged-in flag and the
// preferred account are kept in the user defaults. Its own errors have the
// service's name as domain; the store's and the transport's pass on
// unchanged. Main thread only; made by create. SinaWeiboService is the same
// service with the other network's names, keys and addresses.
class TwitterService : public BaseSocialService, public std::enable_shared_from_this<TwitterService> {
public:
    // A friends page of at least this many ids names the next one.
    static constexpr size_t FRIENDS_PAGE_THRESHOLD = 5000;
    // The network's code for a status it already has.
    static constexpr int DUPLICATE_STATUS_CODE = 187;

    // What tells one network apart from the other.
    struct Flavour {
        std::string serviceName;
        std::string displayName;
        Color brandColor;
        std::string accountType;
        std::string keyLoggedIn;
        std::string keyPreferredAccount;
        std::string statusesUpdateAPI;
        std::string friendsAPI;
        std::string consumerKey;
        std::string consumerSecret;
        // The reverse authentication's two steps ("" where the network has none).
        std::string requestTokenAPI;
        std::string accessTokenAPI;
    };
    static Flavour twitterFlavour(const TwitterSettings& settings);

    // Always: the signed requests of this build are there.
    static bool isAvailable();
    // "Twitter"
    static std::string serviceClassName();
    static SocialServiceClass serviceClass();
    static std::shared_ptr<TwitterService> create(
        std::shared_ptr<SystemAccountStore> store = SystemAccountStore::shared(),
        const TwitterSettings& settings = TwitterSettings::load());

    // The status: text and URL joined by a blank (a missing one left out
    // with its blank), then a blank and the mention under serviceName.
    static std::string statusText(const SocialSharingRequest& request, const std::string& serviceName);
    // Readers of the network's answers (outside input); each fills the
    // response's result or error.
    static void readShareAnswer(const SignedRequest::Answer& answer, const std::string& serviceName,
                                SocialServiceResponse& response);
    static void readFriendsAnswer(const SignedRequest::Answer& answer, const std::string& serviceName,
                                  SocialServiceResponse& response);
    // The text of a JSON string, or of an integral number exactly (ids are
    // 64-bit); none for anything else.
    static std::optional<std::string> stringValue(const util::JSON& value);

    ~TwitterService() override;

    bool onOpenUrl(const std::optional<Url>&, AppLinkData*) override { return false; }
    void onActivate(bool) override {}
    bool isLoggedIn() override { return m_loggedIn; }
    // Completes with the preferred account, and the store's error or
    // ERROR_LOGIN_FAILED when no account was granted.
    void loginWithParams(const Parameters& parameters, LoginHandler completion) override;
    void logout() override;
    void unregister() override { logout(); }
    bool supportMultipleAccounts() override { return true; }
    bool isAccountAvailable() override;
    void accessAccountWithCompletionHandler(AccountsHandler completion) override;
    void startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                      SocialResponseHandler completion) override;

    std::string serviceName() const override { return m_flavour.serviceName; }
    std::string displayName() const override { return m_flavour.displayName; }
    std::optional<std::string> preferredAccount() const override { return m_preferredAccount; }
    // Kept in the user defaults at once.
    void setPreferredAccount(const std::optional<std::string>& account) override;
    std::optional<std::vector<std::string>> cachedAccounts() const override { return m_cachedAccounts; }
    std::optional<Color> brandColor() const override { return m_flavour.brandColor; }
    const Flavour& flavour() const { return m_flavour; }
    // The profile made from an access-token answer: accessToken = "oauth_token",
    // userId = "user_id", userName = the preferred account, else "screen_name".
    SocialUserProfile createUserProfile(const std::map<std::string, std::string>& answer) const;
    // The profiles obtained so far, by account description.
    const std::map<std::string, SocialUserProfile>& userProfiles() const { return m_userProfiles; }

    struct Passkey {
        explicit Passkey() = default;
    };
    TwitterService(Passkey, Flavour flavour, std::shared_ptr<SystemAccountStore> store, int timeoutMs);

protected:
    template <class Service>
    static std::shared_ptr<Service> make(Flavour flavour, std::shared_ptr<SystemAccountStore> store, int timeoutMs) {
        auto service = std::make_shared<Service>(Passkey(), std::move(flavour), std::move(store), timeoutMs);
        service->readUserDefaults();
        return service;
    }
    // Profile requests: the account's stored profile, else one made by
    // reverse authentication for it (kept for the next request).
    virtual void getUserProfile(SocialServiceResponse response, const SystemAccount& account,
                                const SocialResponseHandler& handler);
    SocialError serviceError(int code, const std::string& message) const;

private:
    void share(const SocialSharingRequest& request, SocialServiceResponse response, const SystemAccount& account,
               const SocialResponseHandler& handler);
    void getFriends(const SocialGetFriendsRequest& request, SocialServiceResponse response,
                    const SystemAccount& account, const SocialResponseHandler& handler);
    void updatePreferredAccount(const std::vector<SystemAccount>& accounts);
    void readUserDefaults();
    void updateUserDefaults();

    const Flavour m_flavour;
    std::shared_ptr<SystemAccountStore> m_store;
    const int m_timeoutMs;
    bool m_loggedIn = false;
    std::optional<std::string> m_preferredAccount;
    std::optional<std::vector<std::string>> m_cachedAccounts;
    std::map<std::string, SocialUserProfile> m_userProfiles;
};

}  // namespace social
