#pragma once

#include <cstdint>

namespace util {

// The lookup tables of the table-driven AES rounds, computed once from the
// field arithmetic of FIPS-197 and shared read-only by every cipher object.
// Words are big-endian column values: byte 0 of a column is bits 31..24.
struct AESTables {
    uint8_t sbox[256];
    uint8_t invSbox[256];
    uint32_t rcon[10];
    // SubBytes joined with MixColumns, one table per byte position.
    uint32_t te[4][256];
    // InvSubBytes joined with InvMixColumns, one table per byte position.
    uint32_t td[4][256];
    // Last round (no column mixing): the substituted byte at each position.
    uint32_t teLast[4][256];
    uint32_t tdLast[4][256];

    // The process-wide tables, built on first use under a once-guard.
    static const AESTables& get();

private:
    AESTables();
};

}  // namespace util
