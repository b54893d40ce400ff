#include "engine/util/AESBackend.h"

#include <atomic>
#include <cstring>

#include "engine/util/AESNI.h"
#include "engine/util/AESTables.h"

namespace util {

namespace {

inline uint32_t load32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return __builtin_bswap32(w);
}

inline void store32(uint8_t* p, uint32_t w) {
    w = __builtin_bswap32(w);
    std::memcpy(p, &w, 4);
}

std::atomic<int>& kindSlot() {
    static std::atomic<int> kind{aesni::supported() ? AESBackend::AESNI : AESBackend::TABLES};
    return kind;
}

// One round on one block's four columns: output column c takes its bytes
// from the columns c, c + Shift, c + 2 Shift and c + 3 Shift (1 for the
// cipher, 3 for the inverse cipher) through the four tables, then the round
// key.
template <int Shift>
inline void round(const uint32_t (&T)[4][256], const uint32_t* k, uint32_t (&s)[4]) {
    uint32_t t[4];
    for (int c = 0; c < 4; ++c)
        t[c] = T[0][s[c] >> 24] ^ T[1][(s[(c + Shift) & 3] >> 16) & 0xff] ^
               T[2][(s[(c + 2 * Shift) & 3] >> 8) & 0xff] ^ T[3][s[(c + 3 * Shift) & 3] & 0xff] ^ k[c];
    for (int c = 0; c < 4; ++c) s[c] = t[c];
}

// N blocks through all R rounds (T for the full rounds, L for the last one,
// which mixes no columns). R is a constant so each key size gets its own
// fully unrolled loop; several blocks side by side give independent chains
// of lookups that keep the load ports busy where one would wait on its own
// latency (CBC decryption does not chain through the cipher).
template <int R, int Shift, int N>
inline void rounds(const uint32_t (&T)[4][256], const uint32_t (&L)[4][256], const uint32_t* rk,
                   uint32_t (&s)[N][4]) {
    for (int b = 0; b < N; ++b)
        for (int c = 0; c < 4; ++c) s[b][c] ^= rk[c];
#pragma GCC unroll 14
    for (int r = 1; r < R; ++r)
        for (int b = 0; b < N; ++b) round<Shift>(T, rk + 4 * r, s[b]);
    for (int b = 0; b < N; ++b) round<Shift>(L, rk + 4 * R, s[b]);
}

template <int R>
void encryptRun(const uint32_t* rk, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) {
    const AESTables& t = AESTables::get();
    uint32_t c[1][4];
    for (int w = 0; w < 4; ++w) c[0][w] = load32(chain + 4 * w);
    for (size_t i = 0; i < blocks; ++i, in += 16, out += 16) {
        for (int w = 0; w < 4; ++w) c[0][w] ^= load32(in + 4 * w);
        rounds<R, 1, 1>(t.te, t.teLast, rk, c);
        for (int w = 0; w < 4; ++w) store32(out + 4 * w, c[0][w]);
    }
    for (int w = 0; w < 4; ++w) store32(chain + 4 * w, c[0][w]);
}

template <int R>
void decryptRun(const uint32_t* rk, const uint8_t* in, uint8_t* out, size_t blocks) {
    const AESTables& t = AESTables::get();
    uint32_t p[4] = {0, 0, 0, 0};  // previous ciphertext block
    size_t i = 0;
    // Every ciphertext block is read before its plaintext is stored, so in
    // and out may be the same buffer.
    for (; i + 2 <= blocks; i += 2, in += 32, out += 32) {
        uint32_t c[2][4], s[2][4];
        for (int b = 0; b < 2; ++b)
            for (int w = 0; w < 4; ++w) s[b][w] = c[b][w] = load32(in + 16 * b + 4 * w);
        rounds<R, 3, 2>(t.td, t.tdLast, rk, s);
        for (int w = 0; w < 4; ++w) {
            store32(out + 4 * w, s[0][w] ^ p[w]);
            store32(out + 16 + 4 * w, s[1][w] ^ c[0][w]);
            p[w] = c[1][w];
        }
    }
    for (; i < blocks; ++i, in += 16, out += 16) {
        uint32_t c[4], s[1][4];
        for (int w = 0; w < 4; ++w) s[0][w] = c[w] = load32(in + 4 * w);
        rounds<R, 3, 1>(t.td, t.tdLast, rk, s);
        for (int w = 0; w < 4; ++w) {
            store32(out + 4 * w, s[0][w] ^ p[w]);
            p[w] = c[w];
        }
    }
}

}  // namespace

bool AESBackend::hasAESNI() {
    static const bool has = aesni::supported();
    return has;
}

AESBackend::Kind AESBackend::active() {
    return static_cast<Kind>(kindSlot().load(std::memory_order_relaxed));
}

bool AESBackend::select(Kind kind) {
    if (kind == AESNI && !hasAESNI()) return false;
    if (kind != AESNI && kind != TABLES) return false;
    kindSlot().store(kind, std::memory_order_relaxed);
    return true;
}

int AESBackend::expandEncryptKey(const uint8_t* key, int keyWords, uint32_t* rk) {
    const AESTables& t = AESTables::get();
    const int rounds = keyWords + 6;
    const int total = 4 * (rounds + 1);
    for (int i = 0; i < keyWords; ++i) rk[i] = load32(key + 4 * i);
    for (int i = keyWords; i < total; ++i) {
        uint32_t temp = rk[i - 1];
        if (i % keyWords == 0) {
            temp = (temp << 8) | (temp >> 24);  // RotWord
            temp = (uint32_t(t.sbox[temp >> 24]) << 24) | (uint32_t(t.sbox[(temp >> 16) & 0xff]) << 16) |
                   (uint32_t(t.sbox[(temp >> 8) & 0xff]) << 8) | uint32_t(t.sbox[temp & 0xff]);
            temp ^= t.rcon[i / keyWords - 1];
        } else if (keyWords > 6 && i % keyWords == 4) {
            temp = (uint32_t(t.sbox[temp >> 24]) << 24) | (uint32_t(t.sbox[(temp >> 16) & 0xff]) << 16) |
                   (uint32_t(t.sbox[(temp >> 8) & 0xff]) << 8) | uint32_t(t.sbox[temp & 0xff]);
        }
        rk[i] = rk[i - keyWords] ^ temp;
    }
    return rounds;
}

int AESBackend::expandDecryptKey(const uint8_t* key, int keyWords, uint32_t* rk) {
    const AESTables& t = AESTables::get();
    const int rounds = expandEncryptKey(key, keyWords, rk);
    // Reverse the round order.
    for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
        for (int k = 0; k < 4; ++k) {
            uint32_t w = rk[i + k];
            rk[i + k] = rk[j + k];
            rk[j + k] = w;
        }
    }
    // InvMixColumns on rounds 1 to Nr - 1: td[p][sbox[b]] is InvMixColumns of b alone.
    for (int i = 4; i < 4 * rounds; ++i) {
        uint32_t w = rk[i];
        rk[i] = t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 0xff]] ^
                t.td[2][t.sbox[(w >> 8) & 0xff]] ^ t.td[3][t.sbox[w & 0xff]];
    }
    return rounds;
}

void AESBackend::encryptCBCTables(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out,
                                  size_t blocks, uint8_t* chain) {
    switch (rounds) {
        case 10:
            encryptRun<10>(rk, in, out, blocks, chain);
            break;
        case 12:
            encryptRun<12>(rk, in, out, blocks, chain);
            break;
        default:
            encryptRun<14>(rk, in, out, blocks, chain);
            break;
    }
}

void AESBackend::decryptCBCTables(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out,
                                  size_t blocks) {
    switch (rounds) {
        case 10:
            decryptRun<10>(rk, in, out, blocks);
            break;
        case 12:
            decryptRun<12>(rk, in, out, blocks);
            break;
        default:
            decryptRun<14>(rk, in, out, blocks);
            break;
    }
}

void AESBackend::encryptCBC(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks,
                            uint8_t* chain) {
    if (active() == AESNI)
        aesni::encryptCBC(rk, rounds, in, out, blocks, chain);
    else
        encryptCBCTables(rk, rounds, in, out, blocks, chain);
}

void AESBackend::decryptCBC(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks) {
    if (active() == AESNI)
        aesni::decryptCBC(rk, rounds, in, out, blocks);
    else
        decryptCBCTables(rk, rounds, in, out, blocks);
}

}  // namespace util
