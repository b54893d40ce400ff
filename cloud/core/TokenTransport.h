#pragma once

#include <string>

namespace qcs {

// Whether a request to url may carry an access token or a client secret:
// over https to any host, over plain http only to a loopback host
// (127.0.0.0/8, ::1, localhost). The URL is read by the same parser the
// HTTP layer connects with, so both agree on the host; a URL that does not
// parse is refused.
bool mayCarryCredentials(const std::string& url);

// Whether a cloud request to `from` may follow a redirect to `to`: never
// for a request with a body (POST and PUT), else only within the origin
// of `from`, and each hop passes the check `from` passed.
bool mayFollowRedirect(const std::string& from, const std::string& to, bool hasBody);

}  // namespace qcs
