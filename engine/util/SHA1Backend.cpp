/*
 * Applies the SHA-1 compression function to whole 64-byte blocks, with portable code or with the
 * CPU's SHA instructions. One process-wide atomic holds the engine in use; compress reads it on
 * each call and forwards state and data unchanged. No padding happens here, so callers pass
 * complete blocks, and the state goes in and out as five native words.
 */
#include "engine/util/SHA1Backend.h"

#include <atomic>
#include <cstring>

namespace util {

namespace {

// n must stay within 1 to 31: with 0 the right shift would be by 32, which is undefined.
inline uint32_t rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// memcpy allows unaligned input; the swap reads the big-endian message word on a little-endian
// host.
inline uint32_t load32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return __builtin_bswap32(w);
}

// Only e and b change. ROUND5 renames the variables instead of moving them, and after five steps
// each name has its first role again.
#define SHA1_STEP(f, k, a, b, c, d, e, w) \
    do {                                  \
        e += rol(a, 5) + (f) + (k) + (w); \
        b = rol(b, 30);                   \
    } while (0)

void compressBlock(uint32_t h[5], const uint8_t* block) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load32(block + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // The schedule lives in a 16-word ring: w[t] = rol(w[t-3] ^ w[t-8] ^ w[t-14] ^ w[t-16], 1).
    auto W = [&w](int t) -> uint32_t {
        // For t = 16 the indices below are 13, 8, 2 and 0. Each call from 16 on overwrites a slot,
        // so W must be called once per t, in rising order.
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

// A local static is set up on first use, and thread-safely.
std::atomic<int>& kindSlot() {
    static std::atomic<int> kind{SHA1Backend::hasSHANI() ? SHA1Backend::SHANI : SHA1Backend::PORTABLE};
    return kind;
}

}  // namespace

SHA1Backend::Kind SHA1Backend::active() {
    // Relaxed order is enough because no other data is published through this value.
    return static_cast<Kind>(kindSlot().load(std::memory_order_relaxed));
}

bool SHA1Backend::select(Kind kind) {
    if (kind == SHANI && !hasSHANI()) return false;
    if (kind != SHANI && kind != PORTABLE) return false;
    kindSlot().store(kind, std::memory_order_relaxed);
    return true;
}

void SHA1Backend::compressPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
    for (size_t i = 0; i < blocks; ++i) compressBlock(state, data + 64 * i);
}

void SHA1Backend::compress(uint32_t state[5], const uint8_t* data, size_t blocks) {
    if (active() == SHANI)
        compressSHANI(state, data, blocks);
    else
        compressPortable(state, data, blocks);
}

}  // namespace util
