#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/SocialServiceRequest.h"

namespace social {

// An invitation or request to other users (modes of social::AppRequest).
class SocialAppRequest : public SocialServiceRequest {
public:
    std::vector<std::string> userIds;
    std::string title;
    std::string message;
    int32_t userInteractionMode = 0;
    std::optional<std::map<std::string, std::string>> customParams;

    const char* className() const override { return "SocialAppRequest"; }
};

}  // namespace social
