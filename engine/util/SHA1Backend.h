#pragma once

#include <cstddef>
#include <cstdint>

namespace util {

// The SHA-1 compression engines behind util::sha1Hex: portable code, and
// the SHA extensions of x86 where the CPU has them (chosen at run time).
class SHA1Backend {
public:
    enum Kind { PORTABLE = 0, SHANI = 1 };

    static bool hasSHANI();
    static Kind active();
    // Process-wide (tests and benchmarks compare both); false, changing
    // nothing, when the engine is not available.
    static bool select(Kind kind);

    // Applies the compression function to blocks 64-byte blocks.
    static void compress(uint32_t state[5], const uint8_t* data, size_t blocks);
    static void compressPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
    static void compressSHANI(uint32_t state[5], const uint8_t* data, size_t blocks);
};

}  // namespace util
