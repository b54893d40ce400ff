#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace social {

// An invitation or request to other users of a network.
class AppRequest {
public:
    // 0 the recipients are addressed directly, 1 they are offered as
    // suggestions, 2 direct without a confirmation step where allowed.
    int32_t userInteractionMode = 0;
    std::vector<std::string> userIds;
    std::string title;
    std::string message;
    std::map<std::string, std::string> customParams;
};

}  // namespace social
