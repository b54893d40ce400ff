/*
 * Computes a CRC-32 byte by byte from a 256-entry table built at compile time, and shortens the
 * result to a six-character text tag.
 */
#include "cloud/core/Crc32.h"

#include <array>

#include "engine/util/BaseN.h"

namespace qcs {

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // For n = 128 seven plain shifts leave 1, and the eighth step then gives 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> TABLE = makeTable();

}  // namespace

uint32_t crc32(const std::string& text) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : text) c = TABLE[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string crcTag(const std::string& text) {
    const uint32_t crc = crc32(text);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(crc >> (8 * i));
    // Six base64 characters hold 36 bits, enough for all 32 bits of the CRC.
    return util::Base64::encode(bytes).substr(0, 6);
}

}  // namespace qcs
