#pragma once

#include <cstdint>
#include <string>

namespace social {

// What a service read from a URL the system opened the game with.
class AppLinkData {
public:
    int32_t type = 0;   // a sharing type (1 a video)
    std::string value;  // the link's target
};

}  // namespace social
