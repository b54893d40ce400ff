#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/identity/AvatarAsset.h"

namespace qcs {

// The profile's avatar pictures kept in the app-data folder under
// "avatarAssets/", one file per address: the name is the SHA-1 of the url
// in hex, with the url's picture extension when it has a known one, so no
// server text becomes a path. "avatarAsset#" + name in the registry's
// "cloud" section holds the hash of the picture last stored there.
//
// A picture is fetched only when its stored hash differs or the file's size
// is not the asset's. The download goes to a ".part" file beside it and is
// refused as soon as it passes the asset's size; only a 200 of exactly that
// size replaces the file (rename) and records the hash.
class AvatarDownload {
public:
    // Larger pictures are not fetched.
    static constexpr int32_t MAX_BYTES = 8 << 20;

    // Fetches what is missing, in order, stopping at the first failure,
    // which is logged (no answer text). Never throws. Returns the local path
    // ("avatarAssets/" + name) of each dimension that has its picture.
    static std::map<int, std::string> fetch(const std::vector<AvatarAsset>& assets);

    static std::string fileName(const std::string& url);
};

}  // namespace qcs
