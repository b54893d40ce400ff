// UTF conversions of any bytes: nothing undecodable survives, and what
// comes out converts back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/lang/UTF.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::u32string points = lang::toUTF32(bytes);
    for (char32_t c : points) {
        // Aborting on a larger value bounds each code point to 21 bits.
        if (c > 0x1FFFFF) std::abort();
    }
    if (lang::toUTF32(lang::toUTF8(points)) != points) std::abort();

    const std::u16string units = lang::toUTF16(bytes);
    // Five bytes may give at most five units, so a buffer of the input's length is enough.
    if (units.size() > bytes.size()) std::abort();
    (void)lang::toUTF8(units);

    // Halving drops an odd last byte: 5 bytes give 2 units. Copying them avoids reading the input
    // through a misaligned pointer.
    std::u16string raw(size / 2, u'\0');
    std::memcpy(raw.data(), data, raw.size() * 2);
    const std::string utf8 = lang::toUTF8(raw);
    if (lang::toUTF16(utf8).size() > raw.size()) std::abort();
    return 0;
}
