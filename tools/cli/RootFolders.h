#pragma once

#include <string>

namespace cli {

// Sets the environment variable (TESSEL_APPDATA_ROOT, ...) to the folder
// made absolute; nothing for an empty folder. Called before
// io::initDefaultRoots, so the engine's folders are placed there and nothing
// is made in the user's own folders.
void setRootVariable(const char* name, const std::string& folder);

}  // namespace cli
