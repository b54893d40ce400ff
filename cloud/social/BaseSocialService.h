#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/AppLinkData.h"
#include "cloud/social/Color.h"
#include "cloud/social/SocialError.h"
#include "cloud/social/SocialServiceRequest.h"
#include "cloud/social/SocialServiceResponse.h"
#include "cloud/social/Url.h"

namespace social {

// Posted (SocialNotificationCenter) by the Facebook, Twitter and Weibo
// services after a successful login and after a logout, with the service as
// the notification's object.
inline const std::string SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION = "SocialServiceLoggedInNotification";
inline const std::string SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION = "SocialServiceLoggedOutNotification";

// A social service. Every operation runs on the main thread and every
// completion is called on it. What callers rely on:
// - startRequest calls its completion exactly once (an empty completion
//   means nobody waits; the request still runs), and may call it before it
//   returns, so callers tolerate re-entry;
// - every response carries the service's name;
// - a request made while the player is not logged in fails with
//   ERROR_NOT_LOGGED_IN, a kind the service does not handle with
//   ERROR_UNSUPPORTED_REQUEST (the login is tested first);
// - `error` is set exactly when the request failed, and `result` holds the
//   kind's result object when it succeeded.
class BaseSocialService {
public:
    // (account or none, error or none): no error means success, and the
    // account then names the logged-in account.
    using LoginHandler =
        std::function<void(const std::optional<std::string>& account, const std::optional<SocialError>& error)>;
    // (accounts, granted, error or none)
    using AccountsHandler = std::function<void(const std::vector<std::string>& accounts, bool granted,
                                               const std::optional<SocialError>& error)>;
    using Parameters = std::map<std::string, std::string>;

    virtual ~BaseSocialService() = default;

    // True when the URL belonged to the service and was handled; the
    // service may fill the app-link record (which may be null).
    virtual bool onOpenUrl(const std::optional<Url>& url, AppLinkData* appLinkData) = 0;
    // True when the application became active, false when it resigned.
    virtual void onActivate(bool active) = 0;
    virtual bool isLoggedIn() = 0;
    virtual void loginWithParams(const Parameters& parameters, LoginHandler completion) = 0;
    virtual void logout() = 0;
    // Forgets the login; every service here does what its logout does.
    virtual void unregister() = 0;
    virtual bool supportMultipleAccounts() = 0;
    virtual bool isAccountAvailable() = 0;
    // A service without accounts never calls the completion.
    virtual void accessAccountWithCompletionHandler(AccountsHandler completion) = 0;
    virtual void startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                              SocialResponseHandler completion) = 0;

    virtual std::string serviceName() const = 0;
    virtual std::string displayName() const = 0;
    virtual std::optional<std::string> preferredAccount() const = 0;
    virtual void setPreferredAccount(const std::optional<std::string>& account) = 0;
    virtual std::optional<std::vector<std::string>> cachedAccounts() const = 0;
    virtual std::optional<Color> brandColor() const = 0;
};

}  // namespace social
