#include "engine/util/SHA1.h"

#include <cstring>

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/util/BaseN.h"

namespace util {

namespace {

inline uint32_t rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return __builtin_bswap32(w);
}

#define SHA1_STEP(f, k, a, b, c, d, e, w) \
    do {                                  \
        e += rol(a, 5) + (f) + (k) + (w); \
        b = rol(b, 30);                   \
    } while (0)

void compress(uint32_t h[5], const uint8_t* block) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load32(block + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // The schedule lives in a 16-word ring: w[t] = rol(w[t-3] ^ w[t-8] ^ w[t-14] ^ w[t-16], 1).
    auto W = [&w](int t) -> uint32_t {
        if (t < 16) return w[t];
        uint32_t v = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        w[t & 15] = v;
        return v;
    };
#define ROUND5(F, K, t)                                \
    SHA1_STEP(F(b, c, d), K, a, b, c, d, e, W(t));     \
    SHA1_STEP(F(a, b, c), K, e, a, b, c, d, W(t + 1)); \
    SHA1_STEP(F(e, a, b), K, d, e, a, b, c, W(t + 2)); \
    SHA1_STEP(F(d, e, a), K, c, d, e, a, b, W(t + 3)); \
    SHA1_STEP(F(c, d, e), K, b, c, d, e, a, W(t + 4))
#define F1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define F2(x, y, z) ((x) ^ (y) ^ (z))
#define F3(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
    ROUND5(F1, 0x5A827999u, 0);
    ROUND5(F1, 0x5A827999u, 5);
    ROUND5(F1, 0x5A827999u, 10);
    ROUND5(F1, 0x5A827999u, 15);
    ROUND5(F2, 0x6ED9EBA1u, 20);
    ROUND5(F2, 0x6ED9EBA1u, 25);
    ROUND5(F2, 0x6ED9EBA1u, 30);
    ROUND5(F2, 0x6ED9EBA1u, 35);
    ROUND5(F3, 0x8F1BBCDCu, 40);
    ROUND5(F3, 0x8F1BBCDCu, 45);
    ROUND5(F3, 0x8F1BBCDCu, 50);
    ROUND5(F3, 0x8F1BBCDCu, 55);
    ROUND5(F2, 0xCA62C1D6u, 60);
    ROUND5(F2, 0xCA62C1D6u, 65);
    ROUND5(F2, 0xCA62C1D6u, 70);
    ROUND5(F2, 0xCA62C1D6u, 75);
#undef ROUND5
#undef F1
#undef F2
#undef F3
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#undef SHA1_STEP

}  // namespace

std::string sha1Hex(const void* data, int32_t length) {
    if (length < 0) throw lang::Exception(lang::Format("sha1Hex: negative length {0}", double(length)));
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const size_t size = static_cast<size_t>(length);
    size_t i = 0;
    for (; i + 64 <= size; i += 64) compress(h, p + i);

    uint8_t block[64] = {};
    const size_t rest = size - i;
    if (rest) std::memcpy(block, p + i, rest);
    block[rest] = 0x80;
    if (rest > 55) {
        compress(h, block);
        std::memset(block, 0, sizeof block);
    }
    // The length in bits takes 64 bits: a 32-bit count would be wrong from 512 MiB on.
    const uint64_t bits = uint64_t(size) * 8;
    for (int k = 0; k < 8; ++k) block[56 + k] = static_cast<uint8_t>(bits >> (56 - 8 * k));
    compress(h, block);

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
