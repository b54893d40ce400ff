#include "engine/lang/log/WallClock.h"

#include <atomic>
#include <ctime>
#include <mutex>

#include "engine/lang/Clock.h"

namespace lang::log::detail {

namespace {

int64_t monotonicMillis() {
    return static_cast<int64_t>(lang::currentTimeMillis());
}

std::once_flag offsetOnce;
std::atomic<bool> offsetSet{false};
int64_t offset = 0;

}  // namespace

int64_t wallClockMillis() {
    // Fixed once: later changes of the calendar clock do not move the stamps.
    std::call_once(offsetOnce, [] {
        offset = static_cast<int64_t>(time(nullptr)) * 1000 - monotonicMillis();
        offsetSet.store(true, std::memory_order_release);
    });
    return monotonicMillis() + offset;
}

bool hasWallClockOffset() {
    return offsetSet.load(std::memory_order_acquire);
}

}  // namespace lang::log::detail
