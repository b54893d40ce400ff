/*
 * Computes a keyed digest with two nested SHA-1 passes over a key block padded to 64 bytes.
 */
#include "engine/pf/HMAC.h"

#include <cstring>

#include "engine/util/BaseN.h"
#include "engine/util/SHA1.h"

namespace pf {

std::string hmacSha1Hex(const std::string& key, const std::string& message) {
    constexpr size_t kBlock = 64;
    // A 65-byte key becomes its 20 raw digest bytes; a 64-byte key stays as it is.
    std::string k = key.size() > kBlock ? util::Hex::decode(util::sha1Hex(key)) : key;
    k.resize(kBlock, '\0');
    std::string inner(kBlock, '\0'), outer(kBlock, '\0');
    for (size_t i = 0; i < kBlock; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    // Decoded because the outer pass hashes raw bytes, not hex digits.
    std::string innerDigest = util::Hex::decode(util::sha1Hex(inner + message));
    std::string result = util::sha1Hex(outer + innerDigest);
    // explicit_bzero is not optimised away, as a plain memset of dying buffers may be.
    explicit_bzero(&k[0], k.size());
    explicit_bzero(&inner[0], inner.size());
    explicit_bzero(&outer[0], outer.size());
    return result;
}

}  // namespace pf
