#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qcs {

// A streaming SHA-1 (FIPS 180-4): feed any number of pieces, then final().
// The block function is the engine's.
class Sha1 {
public:
    static constexpr size_t DIGEST_BYTES = 20;
    static constexpr size_t BLOCK_BYTES = 64;

    Sha1() { reset(); }
    ~Sha1() { reset(); }
    Sha1(const Sha1&) = default;
    Sha1& operator=(const Sha1&) = default;

    // Back to the standard initial values, nothing fed.
    void reset();
    void update(const void* data, size_t length);
    void update(const std::string& bytes) { update(bytes.data(), bytes.size()); }
    // Pads with the bit count; update may not be called again before reset.
    void final();
    // The 20-byte digest (after final).
    std::string getHash() const;

    // The digest of bytes in one call.
    static std::string digest(const std::string& bytes);

private:
    uint32_t m_state[5];
    uint64_t m_bits = 0;
    uint8_t m_block[BLOCK_BYTES];
    size_t m_used = 0;
};

}  // namespace qcs
