#pragma once

#include <list>
#include <string>
#include <utility>

namespace qcs {

// A social network's user that an account can be linked with.
class SocialNetworkUser {
public:
    using Attributes = std::list<std::pair<std::string, std::string>>;

    virtual ~SocialNetworkUser() = default;
    // The external attributes that identify the user to the cloud, in order.
    virtual Attributes getAttributes() const = 0;
    // The provider name of the user's network ("facebook" ...).
    virtual std::string getProvider() const = 0;
};

}  // namespace qcs
