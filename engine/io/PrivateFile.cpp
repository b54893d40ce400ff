/*
 * Opens files for writing as stdio streams, creating them with mode 0600. The unique variant draws
 * names from randomLetters and hands them to the exclusive create, and both plain openers pass
 * their descriptor through wrap. Failures travel as null plus errno, so errno has to survive each
 * step.
 */
#include "engine/io/PrivateFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace io {

namespace {

FILE* wrap(int fd) {
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        // close may overwrite errno, and callers need the reason fdopen failed.
        int e = errno;
        ::close(fd);
        errno = e;
    }
    return file;
}

// Random letters and digits; the names only need to be hard to guess and
// unlikely to meet, the exclusive create does the rest.
std::string randomLetters(size_t n) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[16];
    if (n > sizeof bytes) n = sizeof bytes;
    // The non-blocking call can fail early after boot; clock, process id and counter then seed a
    // xorshift sequence, the counter telling apart calls within one clock tick.
    if (getrandom(bytes, n, GRND_NONBLOCK) != static_cast<ssize_t>(n)) {
        static std::atomic<uint64_t> counter{0};
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32) ^
                     (++counter * 0x9E3779B97F4A7C15ull);
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            bytes[i] = static_cast<unsigned char>(x);
        }
    }
    std::string out(n, 'x');
    // The closing NUL is not among the 62 choices: byte 200 gives 200 % 62 = 14, an "o".
    for (size_t i = 0; i < n; ++i) out[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
    return out;
}

}  // namespace

FILE* openPrivateFileForWriting(const std::string& path) {
    return wrap(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

FILE* createPrivateFile(const std::string& path) {
    return wrap(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

FILE* createUniquePrivateFile(const std::string& prefix, const std::string& suffix, std::string& chosen) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "." + randomLetters(6) + suffix;
        FILE* file = createPrivateFile(name);
        if (file) {
            chosen = name;
            return file;
        }
        // Only a taken name is worth another try; a missing folder would fail for every name.
        if (errno != EEXIST) return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

}  // namespace io
