/*
 * Runs AES in CBC mode over whole blocks with the x86 AES instructions, and compiles to stubs on
 * other processors. Both entry points first turn the word schedule into round keys in memory
 * order, then switch on the round count to reach a loop built for exactly that many rounds.
 * Encryption picks up and hands back its chaining block through the caller's buffer, while
 * decryption starts from a zero block. Callers must see supported() return true before using
 * either.
 */
#include "engine/util/AESNI.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cstring>
#include <immintrin.h>

// Lets the marked functions use AES and SSE4.1 intrinsics without building the whole program for
// them. A helper that uses these intrinsics needs the mark too, while supported() goes without it
// because it must run on any x86 CPU.
#define TESSEL_AESNI __attribute__((target("aes,sse4.1")))

namespace util::aesni {

namespace {

// The schedule's words keep byte 0 in their top bits; AES-NI wants the bytes in memory order.
TESSEL_AESNI void loadSchedule(const uint32_t* rk, int rounds, __m128i* k) {
    // The loop includes r == rounds because the initial key addition uses a key of its own: 10
    // rounds take 11 keys, read from 44 words.
    for (int r = 0; r <= rounds; ++r) {
        uint32_t w[4];
        for (int i = 0; i < 4; ++i) w[i] = __builtin_bswap32(rk[4 * r + i]);
        k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    }
}

// Rounds 1 to R of a block that already holds the first round key.
template <int R>
TESSEL_AESNI inline __m128i encryptRounds(__m128i b, const __m128i* k) {
#pragma GCC unroll 14
    for (int r = 1; r < R; ++r) b = _mm_aesenc_si128(b, k[r]);
    return _mm_aesenclast_si128(b, k[R]);
}

template <int R>
TESSEL_AESNI void encryptRun(const __m128i* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* iv) {
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    for (size_t i = 0; i < blocks; ++i) {
        // The first round key joins the plaintext before the chain is ready,
        // taking one operation off the chain's critical path.
        __m128i p = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), k[0]);
        chain = encryptRounds<R>(_mm_xor_si128(p, chain), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), chain);
    }
    // Handing back the last ciphertext block lets a later call continue the same message. With
    // zero blocks the caller's 16 bytes come back unchanged.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), chain);
}

// CBC decryption has no chain dependency between blocks: eight at a time
// keep the AES unit's pipeline full.
template <int R>
TESSEL_AESNI void decryptRun(const __m128i* k, const uint8_t* in, uint8_t* out, size_t blocks) {
    __m128i chain = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 8 <= blocks; i += 8) {
        __m128i c[8], b[8];
        for (int j = 0; j < 8; ++j) {
            // All eight ciphertext blocks are held in c before anything is stored, so in and out
            // may be the same buffer and the XORs below still see the ciphertext.
            c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (i + j)));
            b[j] = _mm_xor_si128(c[j], k[0]);
        }
#pragma GCC unroll 14
        for (int r = 1; r < R; ++r) {
            for (int j = 0; j < 8; ++j) b[j] = _mm_aesdec_si128(b[j], k[r]);
        }
        for (int j = 0; j < 8; ++j) b[j] = _mm_aesdeclast_si128(b[j], k[R]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_xor_si128(b[0], chain));
        for (int j = 1; j < 8; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (i + j)), _mm_xor_si128(b[j], c[j - 1]));
        chain = c[7];
    }
    // Takes the 0 to 7 blocks left over: 19 blocks make two batches of eight and three passes
    // here, chained on from c[7] of the last batch.
    for (; i < blocks; ++i) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        __m128i b = _mm_xor_si128(c, k[0]);
        for (int r = 1; r < R; ++r) b = _mm_aesdec_si128(b, k[r]);
        b = _mm_aesdeclast_si128(b, k[R]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_xor_si128(b, chain));
        chain = c;
    }
}

}  // namespace

bool supported() {
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

TESSEL_AESNI void encryptCBC(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks,
                             uint8_t* chain) {
    // Room for the longest schedule, 14 rounds plus the initial key.
    __m128i k[15];
    loadSchedule(rk, rounds, k);
    switch (rounds) {
        case 10:
            encryptRun<10>(k, in, out, blocks, chain);
            break;
        case 12:
            encryptRun<12>(k, in, out, blocks, chain);
            break;
        default:
            encryptRun<14>(k, in, out, blocks, chain);
            break;
    }
}

TESSEL_AESNI void decryptCBC(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks) {
    __m128i k[15];
    loadSchedule(rk, rounds, k);
    switch (rounds) {
        case 10:
            decryptRun<10>(k, in, out, blocks);
            break;
        case 12:
            decryptRun<12>(k, in, out, blocks);
            break;
        default:
            decryptRun<14>(k, in, out, blocks);
            break;
    }
}

}  // namespace util::aesni

#else

namespace util::aesni {
// Returning false keeps AESBackend on its table-driven engine, so the empty bodies below only
// satisfy the linker.
bool supported() {
    return false;
}
void encryptCBC(const uint32_t*, int, const uint8_t*, uint8_t*, size_t, uint8_t*) {}
void decryptCBC(const uint32_t*, int, const uint8_t*, uint8_t*, size_t) {}
}  // namespace util::aesni

#endif
