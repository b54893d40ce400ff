#pragma once

#include <cstdint>
#include <string>

namespace qcs {

// One avatar picture a profile lists.
struct AvatarAsset {
    std::string avatarId;  // the profile's avatar id, the same for all its assets
    std::string url;       // where the picture is downloaded from
    std::string hash;      // compared as text with the hash stored for the downloaded file
    int32_t size = 0;      // bytes
    int32_t dimension = 0; // the dimension class (the key of the profile's avatar paths)

    bool operator==(const AvatarAsset&) const = default;
};

}  // namespace qcs
