#pragma once

#include <string>

namespace pf {

// Compares two version texts as the platform's numeric search does: runs of
// digits compare by their value, any other character by its byte, and a text
// that ends first is the smaller ("7.0" < "7.1" < "7.10", "7" < "7.0").
// Returns -1, 0 or 1.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace pf
