#pragma once

#include <string>
#include <string_view>

namespace localcloud {

// The SHA-1 digest of bytes as 40 upper-case hex digits (OpenSSL's, so that
// the client's own digest is checked against an independent one).
std::string sha1Hex(std::string_view bytes);

}  // namespace localcloud
