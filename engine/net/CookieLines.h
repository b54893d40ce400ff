#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace net {

// Turns curl's cookie list (Netscape cookie-file lines of the whole store)
// into the response's cookie lines: only cookies that apply to `url` (host,
// path, secure only over https, not expired at `now`), each as domain,
// "TRUE", path, "TRUE"/"FALSE", expiry ("%.0f", empty for a session
// cookie), name, value joined by tabs.
std::vector<std::string> cookieLinesForUrl(const std::vector<std::string>& storeLines, const std::string& url,
                                           std::time_t now);

}  // namespace net
