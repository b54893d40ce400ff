#pragma once

#include <cstddef>
#include <string>

namespace localcloud {

// The cloud's own small byte helpers (it shares no code with the client).
// n bytes from the kernel's random source; throws std::runtime_error when
// none can be had.
std::string randomBytes(size_t n);
// Lower-case hex of bytes.
std::string lowerHex(const unsigned char* bytes, size_t n);
inline std::string lowerHex(const std::string& bytes) {
    return lowerHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace localcloud
