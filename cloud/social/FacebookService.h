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
#include "cloud/social/SocialSharingRequest.h"
#include "cloud/social/linux/FacebookPackage.h"

namespace social {

// The Facebook social service, registered as "Facebook": logs the player
// in with read permissions, asks for the publish permission at the first
// share, reads the profile, posts links, statuses and scores, lists the
// friends, sends app requests through the request dialog and reads the app
// links the game is opened with. All its traffic goes through the client
// package; its own errors have the domain "Facebook", the package's pass on
// unchanged. Main thread only; made by create.
class FacebookService : public BaseSocialService, public std::enable_shared_from_this<FacebookService> {
public:
    // The oldest package version the service works with.
    static constexpr const char* MINIMUM_SDK_VERSION = "3.14";
    // A friends batch of at least this many names the next page instead of
    // following it (callers page on from there).
    static constexpr size_t FRIENDS_BATCH = 5000;
    // At most this many pages are followed for one batch.
    static constexpr int MAX_PAGES_PER_BATCH = 100;

    // Over the process's package: an application id and a compatible
    // package (logs what is missing).
    static bool isAvailable();
    static bool isAvailable(const FacebookPackage& package);
    // "Facebook"
    static std::string serviceClassName();
    static SocialServiceClass serviceClass();
    // The version, cut at the first "/" and without trailing ".0"s, is at
    // least MINIMUM_SDK_VERSION (numerically); none fails. Logs a failure.
    static bool isCompatibleWithFacebookSdk(const std::optional<std::string>& version);
    // base "/" id "/picture?type=normal" (the id percent-encoded).
    static std::string facebookAvatarImageURLFromUserId(const std::string& graphBase, const std::string& userId);
    // 1 for "video.watches", else 0.
    static int sharingTypeFromAction(const std::string& action);
    // "public_profile", "email", "user_friends" and, unless the parameter
    // "permission_request_birthday" is there and is not "true" (any case),
    // "user_birthday".
    static std::vector<std::string> readPermissions(const Parameters& parameters);

    // Readers of Graph answers (outside input).
    // The friends of one page's "data", each with its id, and with type 1
    // also its name, user name and avatar address.
    static std::vector<SocialUser> friendsFromAnswer(const util::JSON& answer, int friendsType,
                                                     const std::string& graphBase);
    // The answer's "paging" -> "next", when it names one.
    static std::optional<std::string> nextPageFromAnswer(const util::JSON& answer);
    // None without an answer; else the post id of its "id".
    static std::optional<SocialSharingResult> sharingResultFromResult(const std::optional<util::JSON>& answer);
    // Fills the record from an app link: the text after "target_url=" in
    // the fragment (the whole URL without one), percent-decoded; a "?"
    // splits the link from a query whose "fb_action_types" gives the type,
    // and a link without one is a video (type 1). Only an http or https
    // address with a host goes on; anything else leaves the record as it is.
    static void parseUrl(const Url& url, AppLinkData* record);

    // Null when the package is not compatible. Opens the session silently
    // from a kept token, so isLoggedIn may be true at once.
    static std::shared_ptr<FacebookService> create(std::shared_ptr<FacebookPackage> package = FacebookPackage::shared());
    // Closes the session, keeping its token.
    ~FacebookService() override;

    // The package's own URLs, then app links of the scheme "fb" + the
    // application id exactly (without case); any other URL is not ours.
    bool onOpenUrl(const std::optional<Url>& url, AppLinkData* appLinkData) override;
    void onActivate(bool active) override;
    bool isLoggedIn() override;
    // The login completes once: with the preferred account once open, with
    // the package's error when it failed, with ERROR_NOT_LOGGED_IN when it
    // closed otherwise.
    void loginWithParams(const Parameters& parameters, LoginHandler completion) override;
    void logout() override;
    void unregister() override;
    bool supportMultipleAccounts() override { return false; }
    bool isAccountAvailable() override { return true; }
    void accessAccountWithCompletionHandler(AccountsHandler completion) override;
    void startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                      SocialResponseHandler completion) override;

    std::string serviceName() const override { return m_serviceName; }
    std::string displayName() const override { return m_displayName; }
    std::optional<std::string> preferredAccount() const override { return m_preferredAccount; }
    void setPreferredAccount(const std::optional<std::string>& account) override { m_preferredAccount = account; }
    std::optional<std::vector<std::string>> cachedAccounts() const override { return m_cachedAccounts; }
    std::optional<Color> brandColor() const override;

    const std::optional<FacebookGraphUser>& fbUserProfile() const { return m_fbUserProfile; }
    const std::shared_ptr<FacebookRecipientCache>& fbRecipientCache() const { return m_fbRecipientCache; }

    // Only create makes one.
    struct Passkey {
        explicit Passkey() = default;
    };
    FacebookService(Passkey, std::shared_ptr<FacebookPackage> package);

private:
    struct FriendsBatch;
    struct FriendsPager {
        std::shared_ptr<FacebookPackage> package;
        std::shared_ptr<FriendsBatch> batch;
        SocialResponseHandler handler;
        void operator()(const std::optional<util::JSON>& answer, const std::optional<SocialError>& error) const;
    };

    void openSession(bool allowLoginUI, LoginHandler handler, const Parameters& parameters);
    void getUserProfile(const SocialResponseHandler& handler);
    void share(const std::shared_ptr<const SocialSharingRequest>& request, const SocialResponseHandler& handler);
    void startShare(const SocialSharingRequest& request, const SocialResponseHandler& handler);
    void shareVideoRequest(const SocialSharingRequest& request, const SocialResponseHandler& handler);
    void shareScoreRequest(const SocialSharingRequest& request, const SocialResponseHandler& handler);
    void shareLinkRequest(const SocialSharingRequest& request, const SocialResponseHandler& handler);
    void shareStatusRequest(const SocialSharingRequest& request, const SocialResponseHandler& handler);
    void getFriends(const SocialGetFriendsRequest& request, const SocialResponseHandler& handler);
    void sendAppRequest(const SocialAppRequest& request, const SocialResponseHandler& handler);
    // The profile record of the known player.
    SocialUserProfile userProfile() const;
    static void invokeSocialServiceRequestHandler(const SocialResponseHandler& handler,
                                                  const std::optional<util::JSON>& answer,
                                                  const std::optional<SocialError>& error);
    bool hasPublishPermission() const;

    std::shared_ptr<FacebookPackage> m_package;
    const std::string m_serviceName;
    const std::string m_displayName;
    std::optional<std::string> m_preferredAccount;
    std::optional<std::vector<std::string>> m_cachedAccounts;
    std::optional<FacebookGraphUser> m_fbUserProfile;
    std::shared_ptr<FacebookRecipientCache> m_fbRecipientCache;
};

}  // namespace social
