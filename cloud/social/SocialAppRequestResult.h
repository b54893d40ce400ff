#pragma once

#include <optional>

namespace social {

// What an app request gives.
struct SocialAppRequestResult {
    // True when the player closed the request dialog without sending.
    std::optional<bool> canceled;
};

}  // namespace social
