/*
 * Puts a connect() of its own in front of the library's, adds each call to one of two atomic
 * counters by the calling thread, and passes it on. Call watch() before the traffic to be
 * measured, since it also clears both counts.
 */
#include "cloud/ads/tests/ConnectProbe.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace {

// A default thread id belongs to no running thread, so calls before watch() count as others.
std::atomic<std::thread::id> g_watched{};
std::atomic<long> g_watchedCalls{0};
std::atomic<long> g_otherCalls{0};

using ConnectFunction = int (*)(int, const struct sockaddr*, socklen_t);

ConnectFunction realConnect() {
    // RTLD_NEXT looks past this program's own connect(); finding that one again would recurse
    // without end. The static keeps it to one lookup.
    static const ConnectFunction real = reinterpret_cast<ConnectFunction>(dlsym(RTLD_NEXT, "connect"));
    return real;
}

}  // namespace

extern "C" int connect(int fd, const struct sockaddr* address, socklen_t length) {
    if (std::this_thread::get_id() == g_watched.load())
        g_watchedCalls.fetch_add(1);
    else
        g_otherCalls.fetch_add(1);
    const ConnectFunction real = realConnect();
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, address, length);
}

namespace ads_test::connect_probe {

void watch(std::thread::id watched) {
    g_watched.store(watched);
    g_watchedCalls.store(0);
    g_otherCalls.store(0);
}

long onWatchedThread() {
    return g_watchedCalls.load();
}

long onOtherThreads() {
    return g_otherCalls.load();
}

}  // namespace ads_test::connect_probe
