#pragma once

#include <cstddef>
#include <string>

#include "cloud/core/Sha1.h"

namespace qcs {

// HMAC with SHA-1 (RFC 2104: 64-byte blocks, pads 0x36 and 0x5C, a key
// longer than a block hashed first). The message streams through the inner
// hash, so it may be of any length.
class HmacSha1 {
public:
    explicit HmacSha1(const std::string& key);
    ~HmacSha1();
    HmacSha1(const HmacSha1&) = delete;
    HmacSha1& operator=(const HmacSha1&) = delete;

    void update(const void* data, size_t length) { m_inner.update(data, length); }
    void update(const std::string& bytes) { m_inner.update(bytes); }
    // The 20-byte code of everything fed since construction.
    std::string final();

private:
    Sha1 m_inner;
    Sha1 m_outer;
};

}  // namespace qcs
