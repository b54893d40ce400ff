/*
 * Computes a SHA-1 digest as text. Whole 64-byte blocks are compressed straight from the input,
 * and the tail is padded in a local block. The five state words are then laid out big-endian and
 * encoded; the container overloads forward to the pointer one.
 */
#include "engine/util/SHA1.h"

#include <cstring>

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/util/BaseN.h"
#include "engine/util/SHA1Backend.h"

namespace util {

std::string sha1Hex(const void* data, int32_t length) {
    if (length < 0) throw lang::Exception(lang::Format("sha1Hex: negative length {0}", double(length)));
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const size_t size = static_cast<size_t>(length);
    // 150 bytes give 128 here: two whole blocks, with 22 bytes left over.
    const size_t i = size - size % 64;
    if (i) SHA1Backend::compress(h, p, i / 64);

    uint8_t block[64] = {};
    const size_t rest = size - i;
    // Empty input may come with a null pointer, which memcpy must not receive even for zero bytes.
    if (rest) std::memcpy(block, p + i, rest);
    block[rest] = 0x80;
    // The marker and the 8 length bytes need 9 bytes, so a tail of 55 still fits; from 56 on the
    // length goes into a second, zeroed block.
    if (rest > 55) {
        SHA1Backend::compress(h, block, 1);
        std::memset(block, 0, sizeof block);
    }
    // The length in bits takes 64 bits: a 32-bit count would be wrong from 512 MiB on.
    const uint64_t bits = uint64_t(size) * 8;
    for (int k = 0; k < 8; ++k) block[56 + k] = static_cast<uint8_t>(bits >> (56 - 8 * k));
    SHA1Backend::compress(h, block, 1);

    std::string digest(20, '\0');
    for (int k = 0; k < 5; ++k) {
        digest[4 * k] = static_cast<char>(h[k] >> 24);
        digest[4 * k + 1] = static_cast<char>(h[k] >> 16);
        digest[4 * k + 2] = static_cast<char>(h[k] >> 8);
        digest[4 * k + 3] = static_cast<char>(h[k]);
    }
    return BaseN<1, 2>::encode(digest);
}

std::string sha1Hex(const std::string& bytes) {
    return sha1Hex(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string sha1Hex(const std::vector<uint8_t>& bytes) {
    return sha1Hex(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace util
