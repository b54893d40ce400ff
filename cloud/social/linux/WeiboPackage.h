#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cloud/core/Parameters.h"
#include "cloud/social/SocialError.h"
#include "cloud/social/Url.h"

namespace social {

// Who hears the Weibo client package's answers; every notice arrives on
// the main thread.
class WeiboPackageDelegate {
public:
    virtual ~WeiboPackageDelegate() = default;
    // The authorisation answer: what the server gave (each may be none);
    // expirationDate in seconds since 1970.
    virtual void didReceiveAuthorizeResponse(const std::optional<std::string>& userId,
                                             const std::optional<std::string>& accessToken,
                                             std::optional<double> expirationDate) = 0;
    virtual void didFinishLoading(const std::string& tag, const std::string& data) = 0;
    virtual void didFail(const std::string& tag, const SocialError& error) = 0;
};

// The Sina Weibo client package on Linux, a stand-in written from what the
// advanced Weibo service calls. Its settings come from the app-data file
// "Weibo.json" (what the information list holds elsewhere):
//
//   {"SinaWeiboAppID": "12345", "SinaWeiboRedirectURI": "https://...",
//    "weiboBase": "http://127.0.0.1:8080/weibo", "timeoutMs": 30000}
//
// The authorisation is a call to the open API's authorize route (no screen
// here); requests carry the token in an "Authorization: OAuth2" header,
// never in the address, and go only over https or plain http to a loopback
// host. Network work runs on workers; answers reach the delegate (held
// weakly) on the main thread through the deferred call queue.
class WeiboPackage {
public:
    static constexpr const char* FILE_NAME = "Weibo.json";
    static constexpr const char* ERROR_DOMAIN = "WeiboPackage";
    enum ErrorCode { ERROR_TRANSPORT = 1, ERROR_HTTP = 2, ERROR_REFUSED = 4 };
    struct Settings {
        std::string appId;
        std::string redirectURI;
        std::string apiBase;  // without a trailing "/"
        int timeoutMs = 30000;
    };

    // From FILE_NAME; a missing or bad file gives empty settings (logged).
    static Settings loadSettings();
    static std::shared_ptr<WeiboPackage> shared();
    explicit WeiboPackage(Settings settings);

    const Settings& settings() const { return m_settings; }
    void registerApp(const std::string& appId);
    const std::string& registeredAppId() const { return m_registered; }
    // True for the package's own URL scheme "wb" + the registered id.
    bool handleOpenURL(const std::optional<Url>& url, const std::weak_ptr<WeiboPackageDelegate>& delegate) const;
    void sendAuthRequest(const std::string& redirectURI, const std::string& scope,
                         std::weak_ptr<WeiboPackageDelegate> delegate) const;
    // url: an address under the API base. A 2xx answer, or any answer whose
    // body is a JSON object (the API's own errors), is finished; anything
    // else failed.
    void request(const std::string& accessToken, const std::string& url, const std::string& method,
                 const qcs::ParameterList& parameters, std::weak_ptr<WeiboPackageDelegate> delegate,
                 const std::string& tag) const;
    // An invitation of data (JSON text) to the recipient (none: no uid sent).
    void inviteFriend(const std::string& data, const std::optional<std::string>& userId,
                      const std::string& accessToken, std::weak_ptr<WeiboPackageDelegate> delegate,
                      const std::string& tag) const;

private:
    Settings m_settings;
    std::string m_registered;
};

}  // namespace social
