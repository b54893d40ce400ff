#pragma once

#include <string>

namespace qcs {

// Whether an asset name may become the path "assets_service/" + name: not
// empty, no NUL byte, no backslash, no leading "/" and no ".." path part.
// Names come from scripts and servers; every path made of one (cache files,
// their look-ups) is checked here first.
bool isValidAssetName(const std::string& name);

}  // namespace qcs
