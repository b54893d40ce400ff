#pragma once

#include <cstdint>
#include <string>

namespace qcs {

// The CRC-32 of ISO 3309 / IEEE 802.3 (reflected polynomial 0xEDB88320,
// register starting all ones, final complement); 0 for the empty text.
uint32_t crc32(const std::string& text);
// The first 6 characters of the URL-safe base64 text of crc32(text)'s four
// bytes, least significant first.
std::string crcTag(const std::string& text);

}  // namespace qcs
