#pragma once

#include <map>
#include <optional>
#include <string>

namespace social {

// A user as a service reports it; a field the service does not know is none.
struct SocialUser {
    std::optional<std::string> userId;
    std::optional<std::string> userName;
    std::optional<std::string> name;
    std::optional<std::string> profileImageURL;
    std::map<std::string, std::string> customParams;
};

}  // namespace social
