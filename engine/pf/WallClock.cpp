/*
 * Gives the time of day in seconds from a replaceable source, or from the system's real-time clock
 * when none is set.
 */
#include "engine/pf/WallClock.h"

#include <time.h>

#include <mutex>

namespace pf {

namespace {

std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}

std::function<double()>& source() {
    static std::function<double()> s;
    return s;
}

}  // namespace

double WallClock::now() {
    std::function<double()> set;
    {
        std::lock_guard<std::mutex> lock(sourceMutex());
        // Copied under the lock but called outside it, so a source that calls setSource itself
        // does not deadlock.
        set = source();
    }
    if (set) return set();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void WallClock::setSource(std::function<double()> s) {
    std::lock_guard<std::mutex> lock(sourceMutex());
    source() = std::move(s);
}

}  // namespace pf
