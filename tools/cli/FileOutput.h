#pragma once

#include <cstddef>
#include <string>

namespace cli {

// The whole of a file; std::runtime_error naming the file when it cannot be read.
std::string readWholeFile(const std::string& path);

// Writes bytes to a new, uniquely named file beside target (mode 0644),
// syncs it and renames it over target: a link planted at the target or at a
// temporary name is replaced, never followed, and a failure leaves the old
// file as it was. Throws std::runtime_error "TARGET: cannot ...".
void writeFileAtomically(const std::string& target, const void* data, size_t size);

}  // namespace cli
