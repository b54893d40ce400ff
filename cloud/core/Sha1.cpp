/*
 * Computes a SHA-1 digest from input that arrives in pieces of any size. update() compresses whole
 * blocks at once and keeps the remainder, always less than a block, in m_block; final() pads that
 * remainder, and getHash() writes out the state words. Calls have to come in that order, with
 * reset() before the object is used again.
 */
#include "cloud/core/Sha1.h"

#include <algorithm>
#include <cstring>

#include "engine/util/SHA1Backend.h"

namespace qcs {

void Sha1::reset() {
    m_state[0] = 0x67452301u;
    m_state[1] = 0xEFCDAB89u;
    m_state[2] = 0x98BADCFEu;
    m_state[3] = 0x10325476u;
    m_state[4] = 0xC3D2E1F0u;
    m_bits = 0;
    m_used = 0;
    // The buffer may hold key material (HMAC pads).
    std::memset(m_block, 0, sizeof m_block);
}

void Sha1::update(const void* data, size_t length) {
    if (length == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    m_bits += uint64_t(length) * 8;
    if (m_used) {
        const size_t take = std::min(length, BLOCK_BYTES - m_used);
        std::memcpy(m_block + m_used, p, take);
        m_used += take;
        p += take;
        length -= take;
        if (m_used < BLOCK_BYTES) return;
        util::SHA1Backend::compress(m_state, m_block, 1);
        m_used = 0;
    }
    if (length >= BLOCK_BYTES) {
        // Whole blocks are read straight from the caller's memory. With an empty buffer and 150
        // bytes, two blocks are compressed, p moves on by 128 and 22 bytes are kept.
        util::SHA1Backend::compress(m_state, p, length / BLOCK_BYTES);
        p += length - length % BLOCK_BYTES;
        length %= BLOCK_BYTES;
    }
    if (length) std::memcpy(m_block, p, length);
    m_used = length;
}

void Sha1::final() {
    const uint64_t bits = m_bits;
    m_block[m_used++] = 0x80;
    // The bit count needs the last 8 bytes of a block. After 55 buffered bytes m_used is 56 here
    // and it still fits; after 56 it is 57, and a further block is needed.
    if (m_used > BLOCK_BYTES - 8) {
        std::memset(m_block + m_used, 0, BLOCK_BYTES - m_used);
        util::SHA1Backend::compress(m_state, m_block, 1);
        m_used = 0;
    }
    std::memset(m_block + m_used, 0, BLOCK_BYTES - 8 - m_used);
    // Highest byte first: a message of 3 bytes has 24 bits, so byte 63 becomes 0x18 and bytes 56
    // to 62 stay 0.
    for (int k = 0; k < 8; ++k) m_block[56 + k] = static_cast<uint8_t>(bits >> (56 - 8 * k));
    util::SHA1Backend::compress(m_state, m_block, 1);
    m_used = 0;
    std::memset(m_block, 0, sizeof m_block);
}

std::string Sha1::getHash() const {
    std::string hash(DIGEST_BYTES, '\0');
    for (int k = 0; k < 5; ++k) {
        hash[4 * k] = static_cast<char>(m_state[k] >> 24);
        hash[4 * k + 1] = static_cast<char>(m_state[k] >> 16);
        hash[4 * k + 2] = static_cast<char>(m_state[k] >> 8);
        hash[4 * k + 3] = static_cast<char>(m_state[k]);
    }
    return hash;
}

std::string Sha1::digest(const std::string& bytes) {
    Sha1 sha;
    sha.update(bytes);
    sha.final();
    return sha.getHash();
}

}  // namespace qcs
