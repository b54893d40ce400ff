/*
 * Guards the routes meant for development and makes the secret that opens them. developmentOnly
 * wraps a handler, asks developmentRefusal about each request and turns a non-empty reason into a
 * 403. newDevSecret makes a secret for such a guard, and writeDevSecretFile puts one on disk.
 */
#include "testing/cloud/DevelopmentRoute.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/cloud/LocalCloud.h"

namespace localcloud {

namespace {

// Equal strings, in a time that does not tell where they first differ.
bool sameSecret(const std::string& a, const std::string& b) {
    // A length difference is recorded at the start, since the loop covers a alone: "ab" against
    // "abc" agrees in both bytes compared, yet diff is already 1.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

}  // namespace

std::string developmentRefusal(const CloudRecord& request, const std::string& secret) {
    if (request.headerCount("Origin") > 0) return "development routes do not answer pages";
    // Without this, a request with an empty header would match an empty secret.
    if (secret.empty()) return "this cloud's development routes are closed";
    if (request.headerCount(kDevSecretHeader) != 1 || !sameSecret(request.header(kDevSecretHeader), secret))
        return std::string("development routes need the cloud's development secret in ") + kDevSecretHeader;
    return std::string();
}

Handler developmentOnly(Handler handler) {
    return [handler = std::move(handler)](const CloudRecord& r, CloudContext& c) {
        const std::string refusal = developmentRefusal(r, c.cloud.devSecret());
        if (!refusal.empty()) return CloudAnswer::error(403, refusal);
        return handler(r, c);
    };
}

std::string newDevSecret() {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may give fewer bytes than asked, so got moves by what came and the loop asks
        // for the rest.
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("LocalCloud: no randomness for the development secret");
        }
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // The high half comes first: 0xAF becomes "af".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

void writeDevSecretFile(const std::string& path, const std::string& secret) {
    const std::string temporary = path + ".tmp";
    auto failure = [](const std::string& what, const std::string& file) {
        return std::runtime_error("LocalCloud: cannot " + what + " " + file + ": " + std::strerror(errno));
    };
    // A file left by an earlier run would make O_EXCL fail below; ENOENT just means there was
    // none.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) throw failure("remove", temporary);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw failure("create", temporary);
    const std::string bytes = secret + "\n";
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The exception is built first because close and unlink may change errno, which its
            // text reads.
            std::runtime_error e = failure("write", temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            throw e;
        }
        done += static_cast<size_t>(n);
    }
    // The umask may have taken nothing away from 0600, but a looser one
    // given to open is not possible; fchmod states it all the same.
    if (::fchmod(fd, 0600) != 0 || ::close(fd) != 0) {
        std::runtime_error e = failure("write", temporary);
        ::unlink(temporary.c_str());
        throw e;
    }
    // The rename replaces path in one step, so a reader finds the old secret or the whole new one.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::runtime_error e = failure("rename", temporary);
        ::unlink(temporary.c_str());
        throw e;
    }
}

}  // namespace localcloud
