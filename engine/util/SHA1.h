#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace util {

// SHA-1 (FIPS 180-4) of a buffer in memory, as 40 upper-case hex digits.
// Throws lang::Exception for a negative length.
std::string sha1Hex(const void* data, int32_t length);
std::string sha1Hex(const std::string& bytes);
std::string sha1Hex(const std::vector<uint8_t>& bytes);

}  // namespace util
