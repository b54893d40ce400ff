#pragma once

#include <string>

namespace net {

// URLs are read here by the same parser the HTTP layer connects with, so a
// rule judged on a part agrees with where the request goes. A URL that
// does not parse gives "".

// The scheme, lower case.
std::string schemeOf(const std::string& url);
// The host as it would be connected to, lower case (IPv6 in brackets).
std::string hostOf(const std::string& url);
// Scheme, host and port (the scheme's default when none is written), lower case.
std::string originOf(const std::string& url);

// 127.0.0.0/8 written as four decimal parts, [::1] and localhost: a host
// whose traffic never leaves the machine.
bool isLoopbackHost(const std::string& host);

}  // namespace net
