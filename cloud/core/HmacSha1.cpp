/*
 * Feeds the two padded key blocks into separate hashes at construction, so the key itself need not
 * be kept; final then runs the inner digest through the outer hash.
 */
#include "cloud/core/HmacSha1.h"

#include <cstring>

namespace qcs {

HmacSha1::HmacSha1(const std::string& key) {
    unsigned char block[Sha1::BLOCK_BYTES] = {};
    const std::string hashed = key.size() > Sha1::BLOCK_BYTES ? Sha1::digest(key) : std::string();
    // A digest is never empty, so an empty hashed means that the key fits the block; the rest of
    // the block stays zero.
    const std::string& k = hashed.empty() ? key : hashed;
    std::memcpy(block, k.data(), k.size());

    unsigned char pad[Sha1::BLOCK_BYTES];
    for (size_t i = 0; i < Sha1::BLOCK_BYTES; ++i) pad[i] = block[i] ^ 0x36;
    m_inner.update(pad, sizeof pad);
    for (size_t i = 0; i < Sha1::BLOCK_BYTES; ++i) pad[i] = block[i] ^ 0x5C;
    m_outer.update(pad, sizeof pad);
    // A plain memset of arrays about to go out of scope could be optimised away.
    explicit_bzero(block, sizeof block);
    explicit_bzero(pad, sizeof pad);
}

HmacSha1::~HmacSha1() = default;

std::string HmacSha1::final() {
    m_inner.final();
    m_outer.update(m_inner.getHash());
    m_outer.final();
    return m_outer.getHash();
}

}  // namespace qcs
