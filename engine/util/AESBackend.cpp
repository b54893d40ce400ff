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

// One block through the encryption rounds. R is a constant so each key size
// gets its own fully unrolled loop.
template <int R>
inline void encryptBlock(const AESTables& t, const uint32_t* rk, uint32_t& s0, uint32_t& s1, uint32_t& s2,
                         uint32_t& s3) {
    const auto& T0 = t.te[0];
    const auto& T1 = t.te[1];
    const auto& T2 = t.te[2];
    const auto& T3 = t.te[3];
    s0 ^= rk[0];
    s1 ^= rk[1];
    s2 ^= rk[2];
    s3 ^= rk[3];
#pragma GCC unroll 14
    for (int r = 1; r < R; ++r) {
        const uint32_t* k = rk + 4 * r;
        uint32_t t0 = T0[s0 >> 24] ^ T1[(s1 >> 16) & 0xff] ^ T2[(s2 >> 8) & 0xff] ^ T3[s3 & 0xff] ^ k[0];
        uint32_t t1 = T0[s1 >> 24] ^ T1[(s2 >> 16) & 0xff] ^ T2[(s3 >> 8) & 0xff] ^ T3[s0 & 0xff] ^ k[1];
        uint32_t t2 = T0[s2 >> 24] ^ T1[(s3 >> 16) & 0xff] ^ T2[(s0 >> 8) & 0xff] ^ T3[s1 & 0xff] ^ k[2];
        uint32_t t3 = T0[s3 >> 24] ^ T1[(s0 >> 16) & 0xff] ^ T2[(s1 >> 8) & 0xff] ^ T3[s2 & 0xff] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto& L0 = t.teLast[0];
    const auto& L1 = t.teLast[1];
    const auto& L2 = t.teLast[2];
    const auto& L3 = t.teLast[3];
    const uint32_t* k = rk + 4 * R;
    uint32_t t0 = L0[s0 >> 24] ^ L1[(s1 >> 16) & 0xff] ^ L2[(s2 >> 8) & 0xff] ^ L3[s3 & 0xff] ^ k[0];
    uint32_t t1 = L0[s1 >> 24] ^ L1[(s2 >> 16) & 0xff] ^ L2[(s3 >> 8) & 0xff] ^ L3[s0 & 0xff] ^ k[1];
    uint32_t t2 = L0[s2 >> 24] ^ L1[(s3 >> 16) & 0xff] ^ L2[(s0 >> 8) & 0xff] ^ L3[s1 & 0xff] ^ k[2];
    uint32_t t3 = L0[s3 >> 24] ^ L1[(s0 >> 16) & 0xff] ^ L2[(s1 >> 8) & 0xff] ^ L3[s2 & 0xff] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
}

template <int R>
inline void decryptBlock(const AESTables& t, const uint32_t* rk, uint32_t& s0, uint32_t& s1, uint32_t& s2,
                         uint32_t& s3) {
    const auto& T0 = t.td[0];
    const auto& T1 = t.td[1];
    const auto& T2 = t.td[2];
    const auto& T3 = t.td[3];
    s0 ^= rk[0];
    s1 ^= rk[1];
    s2 ^= rk[2];
    s3 ^= rk[3];
#pragma GCC unroll 14
    for (int r = 1; r < R; ++r) {
        const uint32_t* k = rk + 4 * r;
        uint32_t t0 = T0[s0 >> 24] ^ T1[(s3 >> 16) & 0xff] ^ T2[(s2 >> 8) & 0xff] ^ T3[s1 & 0xff] ^ k[0];
        uint32_t t1 = T0[s1 >> 24] ^ T1[(s0 >> 16) & 0xff] ^ T2[(s3 >> 8) & 0xff] ^ T3[s2 & 0xff] ^ k[1];
        uint32_t t2 = T0[s2 >> 24] ^ T1[(s1 >> 16) & 0xff] ^ T2[(s0 >> 8) & 0xff] ^ T3[s3 & 0xff] ^ k[2];
        uint32_t t3 = T0[s3 >> 24] ^ T1[(s2 >> 16) & 0xff] ^ T2[(s1 >> 8) & 0xff] ^ T3[s0 & 0xff] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto& L0 = t.tdLast[0];
    const auto& L1 = t.tdLast[1];
    const auto& L2 = t.tdLast[2];
    const auto& L3 = t.tdLast[3];
    const uint32_t* k = rk + 4 * R;
    uint32_t t0 = L0[s0 >> 24] ^ L1[(s3 >> 16) & 0xff] ^ L2[(s2 >> 8) & 0xff] ^ L3[s1 & 0xff] ^ k[0];
    uint32_t t1 = L0[s1 >> 24] ^ L1[(s0 >> 16) & 0xff] ^ L2[(s3 >> 8) & 0xff] ^ L3[s2 & 0xff] ^ k[1];
    uint32_t t2 = L0[s2 >> 24] ^ L1[(s1 >> 16) & 0xff] ^ L2[(s0 >> 8) & 0xff] ^ L3[s3 & 0xff] ^ k[2];
    uint32_t t3 = L0[s3 >> 24] ^ L1[(s2 >> 16) & 0xff] ^ L2[(s1 >> 8) & 0xff] ^ L3[s0 & 0xff] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
}

template <int R>
void encryptRun(const uint32_t* rk, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain) {
    const AESTables& t = AESTables::get();
    uint32_t c0 = load32(chain), c1 = load32(chain + 4), c2 = load32(chain + 8), c3 = load32(chain + 12);
    for (size_t i = 0; i < blocks; ++i, in += 16, out += 16) {
        c0 ^= load32(in);
        c1 ^= load32(in + 4);
        c2 ^= load32(in + 8);
        c3 ^= load32(in + 12);
        encryptBlock<R>(t, rk, c0, c1, c2, c3);
        store32(out, c0);
        store32(out + 4, c1);
        store32(out + 8, c2);
        store32(out + 12, c3);
    }
    store32(chain, c0);
    store32(chain + 4, c1);
    store32(chain + 8, c2);
    store32(chain + 12, c3);
}

// Two blocks through the decryption rounds side by side: CBC decryption does
// not chain through the cipher, and the two independent chains of lookups
// keep the load ports busy where one would wait on its own latency.
template <int R>
inline void decryptTwoBlocks(const AESTables& t, const uint32_t* rk, uint32_t* a, uint32_t* b) {
    const auto& T0 = t.td[0];
    const auto& T1 = t.td[1];
    const auto& T2 = t.td[2];
    const auto& T3 = t.td[3];
    uint32_t a0 = a[0] ^ rk[0], a1 = a[1] ^ rk[1], a2 = a[2] ^ rk[2], a3 = a[3] ^ rk[3];
    uint32_t b0 = b[0] ^ rk[0], b1 = b[1] ^ rk[1], b2 = b[2] ^ rk[2], b3 = b[3] ^ rk[3];
#pragma GCC unroll 14
    for (int r = 1; r < R; ++r) {
        const uint32_t* k = rk + 4 * r;
        uint32_t x0 = T0[a0 >> 24] ^ T1[(a3 >> 16) & 0xff] ^ T2[(a2 >> 8) & 0xff] ^ T3[a1 & 0xff] ^ k[0];
        uint32_t y0 = T0[b0 >> 24] ^ T1[(b3 >> 16) & 0xff] ^ T2[(b2 >> 8) & 0xff] ^ T3[b1 & 0xff] ^ k[0];
        uint32_t x1 = T0[a1 >> 24] ^ T1[(a0 >> 16) & 0xff] ^ T2[(a3 >> 8) & 0xff] ^ T3[a2 & 0xff] ^ k[1];
        uint32_t y1 = T0[b1 >> 24] ^ T1[(b0 >> 16) & 0xff] ^ T2[(b3 >> 8) & 0xff] ^ T3[b2 & 0xff] ^ k[1];
        uint32_t x2 = T0[a2 >> 24] ^ T1[(a1 >> 16) & 0xff] ^ T2[(a0 >> 8) & 0xff] ^ T3[a3 & 0xff] ^ k[2];
        uint32_t y2 = T0[b2 >> 24] ^ T1[(b1 >> 16) & 0xff] ^ T2[(b0 >> 8) & 0xff] ^ T3[b3 & 0xff] ^ k[2];
        uint32_t x3 = T0[a3 >> 24] ^ T1[(a2 >> 16) & 0xff] ^ T2[(a1 >> 8) & 0xff] ^ T3[a0 & 0xff] ^ k[3];
        uint32_t y3 = T0[b3 >> 24] ^ T1[(b2 >> 16) & 0xff] ^ T2[(b1 >> 8) & 0xff] ^ T3[b0 & 0xff] ^ k[3];
        a0 = x0, a1 = x1, a2 = x2, a3 = x3;
        b0 = y0, b1 = y1, b2 = y2, b3 = y3;
    }
    const auto& L0 = t.tdLast[0];
    const auto& L1 = t.tdLast[1];
    const auto& L2 = t.tdLast[2];
    const auto& L3 = t.tdLast[3];
    const uint32_t* k = rk + 4 * R;
    a[0] = L0[a0 >> 24] ^ L1[(a3 >> 16) & 0xff] ^ L2[(a2 >> 8) & 0xff] ^ L3[a1 & 0xff] ^ k[0];
    b[0] = L0[b0 >> 24] ^ L1[(b3 >> 16) & 0xff] ^ L2[(b2 >> 8) & 0xff] ^ L3[b1 & 0xff] ^ k[0];
    a[1] = L0[a1 >> 24] ^ L1[(a0 >> 16) & 0xff] ^ L2[(a3 >> 8) & 0xff] ^ L3[a2 & 0xff] ^ k[1];
    b[1] = L0[b1 >> 24] ^ L1[(b0 >> 16) & 0xff] ^ L2[(b3 >> 8) & 0xff] ^ L3[b2 & 0xff] ^ k[1];
    a[2] = L0[a2 >> 24] ^ L1[(a1 >> 16) & 0xff] ^ L2[(a0 >> 8) & 0xff] ^ L3[a3 & 0xff] ^ k[2];
    b[2] = L0[b2 >> 24] ^ L1[(b1 >> 16) & 0xff] ^ L2[(b0 >> 8) & 0xff] ^ L3[b3 & 0xff] ^ k[2];
    a[3] = L0[a3 >> 24] ^ L1[(a2 >> 16) & 0xff] ^ L2[(a1 >> 8) & 0xff] ^ L3[a0 & 0xff] ^ k[3];
    b[3] = L0[b3 >> 24] ^ L1[(b2 >> 16) & 0xff] ^ L2[(b1 >> 8) & 0xff] ^ L3[b0 & 0xff] ^ k[3];
}

template <int R>
void decryptRun(const uint32_t* rk, const uint8_t* in, uint8_t* out, size_t blocks) {
    const AESTables& t = AESTables::get();
    uint32_t p[4] = {0, 0, 0, 0};  // previous ciphertext block
    size_t i = 0;
    // Every ciphertext block is read before its plaintext is stored, so in
    // and out may be the same buffer.
    for (; i + 2 <= blocks; i += 2, in += 32, out += 32) {
        uint32_t c[8];
        for (int w = 0; w < 8; ++w) c[w] = load32(in + 4 * w);
        uint32_t a[4] = {c[0], c[1], c[2], c[3]};
        uint32_t b[4] = {c[4], c[5], c[6], c[7]};
        decryptTwoBlocks<R>(t, rk, a, b);
        for (int w = 0; w < 4; ++w) {
            store32(out + 4 * w, a[w] ^ p[w]);
            store32(out + 16 + 4 * w, b[w] ^ c[w]);
            p[w] = c[4 + w];
        }
    }
    for (; i < blocks; ++i, in += 16, out += 16) {
        uint32_t c0 = load32(in), c1 = load32(in + 4), c2 = load32(in + 8), c3 = load32(in + 12);
        uint32_t s0 = c0, s1 = c1, s2 = c2, s3 = c3;
        decryptBlock<R>(t, rk, s0, s1, s2, s3);
        store32(out, s0 ^ p[0]);
        store32(out + 4, s1 ^ p[1]);
        store32(out + 8, s2 ^ p[2]);
        store32(out + 12, s3 ^ p[3]);
        p[0] = c0;
        p[1] = c1;
        p[2] = c2;
        p[3] = c3;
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
