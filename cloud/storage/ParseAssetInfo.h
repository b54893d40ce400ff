#pragma once

#include <map>
#include <string>

#include "cloud/storage/Assets.h"

namespace qcs {

// The records of an asset service's metadata answer, keyed by name: the
// object's array "assets", each element with the strings "name", "hash" and
// "cdnURL" (when it is a string) or "url", the number "size" (its low 32
// bits) and, when they are strings, "os", "distributionChannel" and
// "clientVersion". Of two elements with one name the first is kept. Throws
// qcs::CloudServiceException (-1): "Received empty asset id from server",
// "Received empty asset URL from server", or for anything else that does not
// read "Could not parse Asset info response from server". Names are taken
// as the server wrote them: whoever makes a path of one checks it first
// (isValidAssetName).
std::map<std::string, Assets::AssetInfo> parseAssetInfo(const std::string& text);

}  // namespace qcs
