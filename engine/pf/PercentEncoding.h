#pragma once

#include <string>

namespace pf {

// Percent-encodes every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~)
// and those in keep), whatever the process's locale.
std::string percentEncode(const std::string& text, const char* keep = "");

}  // namespace pf
