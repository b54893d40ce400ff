/*
 * Detects the x86 SHA extensions and runs SHA-1 with them, four rounds per instruction. The state
 * is turned into the lane order that the instructions expect, kept in registers across all blocks,
 * and turned back at the end. On other processors the same two functions exist as stubs, so the
 * dispatching code links everywhere.
 */
#include "engine/util/SHA1Backend.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace util {

// The lambda runs once, on the first call. The SHA bit alone is not enough, since compressSHANI
// also uses SSSE3 and SSE4.1 instructions.
bool SHA1Backend::hasSHANI() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        const bool sse41 = (c >> 19) & 1, ssse3 = (c >> 9) & 1;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return sse41 && ssse3 && ((b >> 29) & 1);
    }();
    return has;
}

// Four rounds per step; the message words rotate through m[0..3] and the
// E values through e[0..1]. The immediate picks the round function (G / 5).
#define TESSEL_SHA1_STEP(G)                                                  \
    do {                                                                     \
        e[(G) % 2] = _mm_sha1nexte_epu32(e[(G) % 2], m[(G) % 4]);            \
        e[((G) + 1) % 2] = abcd;                                             \
        m[((G) + 1) % 4] = _mm_sha1msg2_epu32(m[((G) + 1) % 4], m[(G) % 4]); \
        abcd = _mm_sha1rnds4_epu32(abcd, e[(G) % 2], (G) / 5);               \
        m[((G) + 3) % 4] = _mm_sha1msg1_epu32(m[((G) + 3) % 4], m[(G) % 4]); \
        m[((G) + 2) % 4] = _mm_xor_si128(m[((G) + 2) % 4], m[(G) % 4]);      \
    } while (0)

// The target attribute enables these instructions for this function alone, so the rest of the
// program still runs on older CPUs. Call it only where hasSHANI() is true.
__attribute__((target("sha,sse4.1,ssse3"))) void SHA1Backend::compressSHANI(uint32_t state[5],
                                                                            const uint8_t* data,
                                                                            size_t blocks) {
    // Reverses all 16 bytes, which makes the words native and puts the first one in the top lane.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four lanes, so a ends up in the highest one.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (size_t i = 0; i < blocks; ++i, data += 64) {
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        __m128i m[4];
        __m128i e[2];
        for (int k = 0; k < 4; ++k)
            m[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k)), mask);
        // Rounds 0-11: the schedule fills up.
        e[0] = _mm_add_epi32(e0, m[0]);
        // The old abcd is kept because sha1nexte derives the next E from its top lane, rotated by
        // 30.
        e[1] = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e[0], 0);
        e[1] = _mm_sha1nexte_epu32(e[1], m[1]);
        e[0] = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e[1], 0);
        m[0] = _mm_sha1msg1_epu32(m[0], m[1]);
        e[0] = _mm_sha1nexte_epu32(e[0], m[2]);
        e[1] = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e[0], 0);
        m[1] = _mm_sha1msg1_epu32(m[1], m[2]);
        m[0] = _mm_xor_si128(m[0], m[2]);
        // Rounds 12-79.
        TESSEL_SHA1_STEP(3);
        // G = 4 covers rounds 16-19 and still has the immediate 0; G = 5 starts round 20 with 1.
        TESSEL_SHA1_STEP(4);
        TESSEL_SHA1_STEP(5);
        TESSEL_SHA1_STEP(6);
        TESSEL_SHA1_STEP(7);
        TESSEL_SHA1_STEP(8);
        TESSEL_SHA1_STEP(9);
        TESSEL_SHA1_STEP(10);
        TESSEL_SHA1_STEP(11);
        TESSEL_SHA1_STEP(12);
        TESSEL_SHA1_STEP(13);
        TESSEL_SHA1_STEP(14);
        TESSEL_SHA1_STEP(15);
        TESSEL_SHA1_STEP(16);
        TESSEL_SHA1_STEP(17);
        TESSEL_SHA1_STEP(18);
        TESSEL_SHA1_STEP(19);
        // e[0] holds abcd from before the last four rounds, so this gives the final E plus the
        // saved one.
        e0 = _mm_sha1nexte_epu32(e[0], eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef TESSEL_SHA1_STEP

}  // namespace util

#else

namespace util {
bool SHA1Backend::hasSHANI() {
    return false;
}
// compress does not get here, because select() refuses SHANI when hasSHANI() is false.
void SHA1Backend::compressSHANI(uint32_t*, const uint8_t*, size_t) {}
}  // namespace util

#endif
