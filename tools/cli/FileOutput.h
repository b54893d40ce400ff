#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cli {

// The whole of a file; std::runtime_error naming the file when it cannot be read.
std::string readWholeFile(const std::string& path);

// Appends bytes to the file being written.
using ByteSink = std::function<void(const void* data, size_t size)>;

// Writes bytes to a new, uniquely named file beside target (mode 0644),
// syncs it and renames it over target: a link planted at the target or at a
// temporary name is replaced, never followed, and a failure leaves the old
// file as it was. Throws std::runtime_error "TARGET: cannot ...".
void writeFileAtomically(const std::string& target, const void* data, size_t size);

// The same for output made piece by piece: produce is given a sink to the new
// file. When produce throws, the new file is removed and the exception goes on.
void writeFileAtomically(const std::string& target, const std::function<void(const ByteSink&)>& produce);

}  // namespace cli
