#include "engine/lang/Clock.h"

#include <time.h>

namespace lang {

namespace {

// CLOCK_MONOTONIC counts nanoseconds, so the tick ratio is 1/1.
std::uint64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::uint64_t currentTimeMillis() {
    return monotonicNanos() / 1000000u;
}

std::uint64_t currentTimeMicros() {
    return monotonicNanos() / 1000u;
}

}  // namespace lang
