/*
 * Fetches random bytes from the kernel and turns bytes into hex text.
 */
#include "testing/cloud/Bytes.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace localcloud {

std::string randomBytes(size_t n) {
    std::string bytes(n, '\0');
    size_t got = 0;
    while (got < n) {
        // getrandom may return fewer bytes than asked, so each pass asks for the rest, behind what
        // is already filled.
        const ssize_t r = getrandom(bytes.data() + got, n - got, 0);
        if (r < 0) {
            // A signal interrupted the call before any byte came, so it is tried again.
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("no random bytes: ") + std::strerror(errno));
        }
        got += static_cast<size_t>(r);
    }
    return bytes;
}

std::string lowerHex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // High four bits first: 0x2f gives "2f".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace localcloud
