/*
 * Builds the AES lookup tables from finite-field arithmetic instead of storing them as literals.
 * The constructor's steps depend on their order: the S-box comes first, its inverse is searched
 * from it, and the round tables need both.
 */
#include "engine/util/AESTables.h"

#include <mutex>

namespace util {

namespace {

// Shift-and-add multiplication in GF(2^8). When doubling pushes out the top bit, XOR with 0x1B
// reduces the result back to a byte: gfMul(0x80, 2) gives 0x1B.
uint8_t gfMul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return p;
}

uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

uint32_t rotr8(uint32_t w) {
    return (w >> 8) | (w << 24);
}

}  // namespace

AESTables::AESTables() {
    // S-box: multiplicative inverse in GF(2^8) mod 0x11B, then the affine map with 0x63.
    for (int x = 0; x < 256; ++x) {
        // Zero has no inverse and stays 0, which makes sbox[0] equal 0x63.
        uint8_t inv = 0;
        if (x != 0) {
            for (int c = 1; c < 256; ++c) {
                if (gfMul(static_cast<uint8_t>(x), static_cast<uint8_t>(c)) == 1) {
                    inv = static_cast<uint8_t>(c);
                    break;
                }
            }
        }
        uint8_t s = 0x63;
        for (int i = 0; i < 8; ++i) {
            int bit = ((inv >> i) & 1) ^ ((inv >> ((i + 4) & 7)) & 1) ^ ((inv >> ((i + 5) & 7)) & 1) ^
                      ((inv >> ((i + 6) & 7)) & 1) ^ ((inv >> ((i + 7) & 7)) & 1);
            s ^= static_cast<uint8_t>(bit << i);
        }
        sbox[x] = s;
    }
    for (int v = 0; v < 256; ++v) {
        for (int x = 0; x < 256; ++x) {
            if (sbox[x] == v) {
                invSbox[v] = static_cast<uint8_t>(x);
                break;
            }
        }
    }
    uint8_t r = 1;
    // Ten constants are enough: AES-128 uses the most, and its last use, at word 40, reads index
    // 40 / 4 - 1 = 9.
    for (int i = 0; i < 10; ++i) {
        rcon[i] = uint32_t(r) << 24;
        r = gfMul(r, 2);
    }
    for (int x = 0; x < 256; ++x) {
        uint8_t s = sbox[x];
        uint8_t is = invSbox[x];
        // For x = 0, s is 0x63 and e is 0xC66363A5; each rotation below moves the column down one
        // byte position, so te[1][0] is 0xA5C66363.
        uint32_t e = word(gfMul(s, 2), s, s, gfMul(s, 3));
        uint32_t d = word(gfMul(is, 14), gfMul(is, 9), gfMul(is, 13), gfMul(is, 11));
        for (int p = 0; p < 4; ++p) {
            te[p][x] = e;
            td[p][x] = d;
            e = rotr8(e);
            d = rotr8(d);
            teLast[p][x] = uint32_t(s) << (24 - 8 * p);
            tdLast[p][x] = uint32_t(is) << (24 - 8 * p);
        }
    }
}

const AESTables& AESTables::get() {
    // A function-local static is initialised exactly once, even when two
    // threads construct their first cipher objects at the same moment.
    static const AESTables tables;
    return tables;
}

}  // namespace util
