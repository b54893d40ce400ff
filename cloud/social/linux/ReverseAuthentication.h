#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cloud/core/Parameters.h"
#include "cloud/social/SocialError.h"
#include "cloud/social/linux/SystemAccountStore.h"

namespace social {

// The OAuth 1.0a reverse authentication the system account store offers for
// one of its accounts: the app's consumer asks for a request token
// ("x_auth_mode=reverse_auth", signed with the consumer alone), then the
// account's own signed request trades it for the app's access token
// ("x_reverse_auth_target" = the consumer key, "x_reverse_auth_parameters" =
// the first answer). The second answer is the network's access-token
// answer, a URL query string ("oauth_token", "oauth_token_secret",
// "user_id", "screen_name"). Both requests run on workers.
class ReverseAuthentication {
public:
    static constexpr const char* ERROR_DOMAIN = "ReverseAuthentication";
    enum ErrorCode {
        ERROR_REQUEST_TOKEN = 1,  // the request-token step was refused or answered nothing
        ERROR_ACCESS_TOKEN = 2,   // the access-token step was refused or answered nothing
    };
    struct Endpoints {
        std::string requestTokenUrl;
        std::string accessTokenUrl;
    };
    // Called on the main queue with the answer's bytes, or with none and
    // the error (a transport error is the signed request's own).
    using Handler = std::function<void(const std::optional<std::string>& data, const std::optional<SocialError>& error)>;

    static void run(const SystemAccount& account, const std::string& consumerKey, const std::string& consumerSecret,
                    const Endpoints& endpoints, int timeoutMs, Handler handler);

    // The pairs of an access-token answer, decoded; a later pair of one name
    // wins.
    static std::map<std::string, std::string> parseAnswer(const std::string& answer);
    // The pairs as "{name = value, ...}" for a log line, with the values of
    // the token and its secret left out.
    static std::string describe(const std::map<std::string, std::string>& pairs);
};

}  // namespace social
