#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace localcloud {

// Base64 of RFC 4648: the standard alphabet with "=" padding, or the
// URL-safe one without padding (tokens).
class Base64 {
public:
    static std::string encode(std::string_view bytes, bool urlSafe = false);
    // Either alphabet, padding optional; nullopt for any other character
    // (white space and an inner "=" included) or a length no encoding gives.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace localcloud
