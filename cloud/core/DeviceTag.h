#pragma once

#include <string>

namespace qcs {

// crcTag of the device id; the id is fetched on the first call and kept for
// the process's life, so the tag never changes while it runs.
std::string getDeviceTag();

}  // namespace qcs
