// Message patterns from any source: malformed ones must throw
// lang::FormatException, and no buffer size may be overrun.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/lang/Format.h"
#include "engine/lang/FormatException.h"

namespace {

// Builds a format call from the input and uses its string result to judge the buffer version. The
// first byte sets the number of arguments, the second picks their kinds through this function, and
// the rest is the pattern. A pattern that formats is then written into buffers of several sizes,
// and a mismatch aborts.
lang::Formattable argument(std::uint8_t selector) {
    switch (selector % 8) {
        case 0:
            return lang::Formattable(1e300);
        case 1:
            return lang::Formattable(-1.5);
        case 2:
            return lang::Formattable("text");
        case 3:
            return lang::Formattable(255);
        case 4:
            return lang::Formattable(std::numeric_limits<double>::quiet_NaN());
        case 5:
            return lang::Formattable(-std::numeric_limits<double>::infinity());
        case 6:
            return lang::Formattable(std::string(700, 'x'));
        default:
            return lang::Formattable();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t count = data[0] % 5;
    const std::uint8_t kinds = data[1];
    const std::string pattern(reinterpret_cast<const char*>(data + 2), size - 2);
    lang::Format f;
    switch (count) {
        case 0:
            f = lang::Format(pattern);
            break;
        case 1:
            f = lang::Format(pattern, argument(kinds));
            break;
        case 2:
            // With kinds 26, the first selector is 26 % 8 = 2 (the short text) and the second is
            // 26 >> 3 = 3 (255).
            f = lang::Format(pattern, argument(kinds), argument(kinds >> 3));
            break;
        case 3:
            f = lang::Format(pattern, argument(kinds), argument(kinds >> 3), argument(kinds >> 5));
            break;
        default:
            // Shifts of two make neighbouring selectors share a bit, and the last keeps two bits,
            // so the fourth argument comes from cases 0 to 3.
            f = lang::Format(pattern, argument(kinds), argument(kinds >> 2), argument(kinds >> 4),
                             argument(kinds >> 6));
    }
    std::string text;
    try {
        text = f.format();
    } catch (const lang::FormatException&) {
        return 0;
    }
    // Any smaller buffer holds a terminated prefix and reports that it is short.
    for (std::size_t room : {std::size_t(0), std::size_t(1), std::size_t(7), text.size(), text.size() + 1}) {
        std::vector<char> buffer(room);
        const std::size_t needed = f.formatTo(buffer.data(), room);
        // Texts may hold NUL bytes, so compare by length.
        if (room > text.size()) {
            // The size reported counts the terminator: "abc" needs 4, which a room of 4 or 7
            // satisfies.
            if (needed != text.size() + 1 || std::memcmp(buffer.data(), text.data(), text.size()) != 0 ||
                buffer[text.size()] != '\0')
                std::abort();
        } else {
            // For "abc" in a room of 3, the result must exceed 3 and the buffer must hold "ab" and
            // a NUL; the room > 0 test keeps room - 1 from wrapping.
            if (needed <= room) std::abort();
            if (room > 0 &&
                (buffer[room - 1] != '\0' || std::memcmp(buffer.data(), text.data(), room - 1) != 0))
                std::abort();
        }
    }
    return 0;
}
