#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cloud/social/SocialError.h"
#include "cloud/social/linux/FacebookSettings.h"
#include "engine/util/JSON.h"

namespace social {

// The Graph calls of the Facebook client package on Linux: HTTP through
// libcurl to the settings' Graph address, on a worker thread each; every
// answer reaches its handler on the main thread through the deferred call
// queue. The access token travels in an "Authorization: Bearer" header,
// only over https or plain http to a loopback host. Any thread may call.
class FacebookGraphClient {
public:
    // Errors of the package itself; a refused Graph call carries the HTTP
    // status ("httpStatus") and the Graph's own code ("graphCode") in userInfo.
    static constexpr const char* ERROR_DOMAIN = "FacebookPackage";
    enum ErrorCode {
        ERROR_TRANSPORT = 1,   // no answer (no connection, time-out, cut)
        ERROR_HTTP = 2,        // the Graph refused the call
        ERROR_BAD_ANSWER = 3,  // an answer that is no JSON
        ERROR_REFUSED = 4,     // not sent: no address, or not a safe one
    };
    using Parameters = std::map<std::string, std::string>;
    using Handler =
        std::function<void(const std::optional<util::JSON>& result, const std::optional<SocialError>& error)>;
    struct Answer {
        std::optional<util::JSON> result;
        std::optional<SocialError> error;
    };

    explicit FacebookGraphClient(FacebookSettings settings);

    const FacebookSettings& settings() const { return m_settings; }
    // The base address, "/" and the path (one "/" between them, whether the
    // path starts with one or not).
    std::string address(const std::string& path) const;

    // GET sends the parameters as the query, POST as a form body. The token
    // may be "" (no header).
    void request(const std::string& path, const Parameters& parameters, const std::string& method,
                 const std::string& accessToken, Handler handler) const;
    // A GET of an address an earlier answer named (a next page). Refused
    // unless it lies under the base address.
    void requestUrl(const std::string& url, const std::string& accessToken, Handler handler) const;

    // What one answer gives: its JSON for a 2xx status, else the Graph's
    // error (its "error" object's "message" and "code" when it has one).
    static Answer readAnswer(int status, const std::string& body);

private:
    void perform(const std::string& url, const Parameters& parameters, bool post, const std::string& accessToken,
                 Handler handler) const;

    FacebookSettings m_settings;
};

}  // namespace social
