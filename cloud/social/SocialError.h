#pragma once

#include <map>
#include <string>
#include <utility>

namespace social {

// The error codes the social services make themselves (their domain is the
// service's name).
enum SocialErrorCode {
    // The service manager has no service under the requested name.
    ERROR_UNSUPPORTED_SERVICE = 2000,
    // Login failed: no account was granted and the platform reported no error.
    ERROR_LOGIN_FAILED = 2001,
    // The player is not logged in (also a login that ended without one).
    ERROR_NOT_LOGGED_IN = 2002,
    // The service does not handle this request kind.
    ERROR_UNSUPPORTED_REQUEST = 2003,
    // Reading the friends list failed.
    ERROR_GET_FRIENDS_FAILED = 2004,
    // Sharing or an app request failed.
    ERROR_SHARING_FAILED = 2005,
    // The network refused a post as a duplicate.
    ERROR_DUPLICATE_POST = 2006,
};

// An error as the platform reports it: a domain, a code and a text. Errors a
// network's client package reports pass through the social layer unchanged.
struct SocialError {
    std::string domain;
    int code = 0;
    std::string message;
    // What else the reporter knew (an HTTP status, the network's own code).
    std::map<std::string, std::string> userInfo;

    SocialError() = default;
    SocialError(std::string domain, int code, std::string message = std::string())
        : domain(std::move(domain)), code(code), message(std::move(message)) {}

    // "domain code: message", for log lines.
    std::string description() const {
        std::string text = (domain.empty() ? std::string("(no domain)") : domain) + " " + std::to_string(code);
        if (!message.empty()) text += ": " + message;
        return text;
    }
};

}  // namespace social
