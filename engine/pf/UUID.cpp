#include "engine/pf/UUID.h"

#include <cerrno>
#include <sys/random.h>

#include "engine/lang/Exception.h"

namespace pf {

namespace {

// Fills the buffer from the kernel's generator; an identifier must never be
// made from a weak source, so a failure is an exception.
void randomBytes(unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw lang::Exception(lang::Format("No random bytes for an identifier (errno {0})", errno));
        }
        got += static_cast<size_t>(r);
    }
}

}  // namespace

std::string UUID::Impl::generateUUID() {
    unsigned char b[16];
    randomBytes(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[b[i] >> 4];
        text += kHex[b[i] & 0x0F];
    }
    return text;
}

UUID::UUID() : impl(new Impl) {}

UUID::~UUID() = default;

std::string UUID::generateUUID() {
    return impl->generateUUID();
}

}  // namespace pf
