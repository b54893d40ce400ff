#pragma once

#include <string>

namespace qcs {

// The platform name the cloud identity reports by default: "Apple", the
// name the cloud's services know this client's devices by.
std::string platformName();

}  // namespace qcs
