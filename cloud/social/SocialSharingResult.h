#pragma once

#include <optional>
#include <string>

namespace social {

// What a successful share gives.
struct SocialSharingResult {
    std::optional<std::string> sharedPostId;
};

}  // namespace social
