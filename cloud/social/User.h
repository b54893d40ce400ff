#pragma once

#include <map>
#include <string>

namespace social {

// A user of a social network.
class User {
public:
    std::string userId;
    std::string userName;  // handle or alias
    std::string name;      // display name
    std::string profileImageURL;
    std::map<std::string, std::string> customParams;

    virtual ~User() = default;
    // "userId: ..., userName: ..., name: ..., profileImageURL: ..." and, with
    // custom parameters, ", customParams: " and their compact JSON object.
    virtual std::string toString() const;
};

}  // namespace social
