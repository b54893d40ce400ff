#pragma once

#include <cstdint>
#include <string>

namespace localcloud {

// A token the cloud issued, with its expiry (TokenStore).
struct Token {
    std::string value;     // random, 43 URL-safe characters
    std::string kind;      // "access", "refresh", ...
    std::string subject;   // who it was issued to (device id, account id, ...)
    int level = 0;
    std::string segments;
    int64_t expiresAtMs = 0;  // on the cloud's clock (LocalCloud::now()); 0 never expires
};

}  // namespace localcloud
