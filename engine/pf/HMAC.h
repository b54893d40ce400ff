#pragma once

#include <string>

namespace pf {

// HMAC-SHA1 (RFC 2104) of message under key, as 40 upper-case hex digits.
std::string hmacSha1Hex(const std::string& key, const std::string& message);

}  // namespace pf
