#pragma once

#include <string>

namespace qcs {

// SHA-1 applied `rounds` times: first to bytes, then each time to the
// previous 20-byte digest; bytes unchanged for rounds below 1.
std::string iteratedSha1(const std::string& bytes, int rounds);
// The 20-byte HMAC-SHA1 of message under key.
std::string hmacSha1(const std::string& key, const std::string& message);

}  // namespace qcs
