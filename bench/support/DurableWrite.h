#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The plain durable save of size bytes as folder/name: written to a
// temporary file, synced, renamed over the target and the folder synced.
// What any atomic save of a file that size costs at least; false when a step
// fails.
bool durableWrite(const std::string& folder, const std::string& name, const void* data, std::size_t size);

}  // namespace bench
