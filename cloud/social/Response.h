#pragma once

#include <cstdint>
#include <string>

namespace social {

// What every answer of the social layer carries. Copied by value into
// callbacks and never deleted through this base.
class Response {
public:
    // 1 success, 2 error, 0 no outcome (also an app request the player
    // cancelled).
    int32_t result = 0;
    // The social::SocialService that answered.
    int32_t service = 0;
    // A code of the network; what a service's answer carries (0 for every
    // service here).
    int32_t socialNetworkReturnCode = -32767;
    std::string socialNetworkMessage;

    // "" here; the derived responses print their own fields.
    virtual std::string toString() const;
};

}  // namespace social
