#include "cloud/core/TokenTransport.h"

#include "engine/net/UrlParts.h"

namespace qcs {

bool mayCarryCredentials(const std::string& url) {
    const std::string scheme = net::schemeOf(url);
    return scheme == "https" || (scheme == "http" && net::isLoopbackHost(net::hostOf(url)));
}

bool mayFollowRedirect(const std::string& from, const std::string& to, bool hasBody) {
    // A body (a password, a refresh token) is never sent again anywhere.
    if (hasBody) return false;
    const std::string origin = net::originOf(from);
    if (origin.empty() || net::originOf(to) != origin) return false;
    return !mayCarryCredentials(from) || mayCarryCredentials(to);
}

}  // namespace qcs
