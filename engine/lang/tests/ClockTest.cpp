#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>

#include "engine/lang/Clock.h"

namespace {

TEST(ClockTest, MonotonicAndConsistent) {
    const std::uint64_t ms0 = lang::currentTimeMillis();
    const std::uint64_t us0 = lang::currentTimeMicros();
    std::uint64_t previous = us0;
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = lang::currentTimeMicros();
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint64_t ms1 = lang::currentTimeMillis();
    const std::uint64_t us1 = lang::currentTimeMicros();
    EXPECT_GE(ms1 - ms0, 20u);
    EXPECT_GE(us1 - us0, 20000u);
}

// Each reading is taken between two of the other clock, so the check holds
// however long the thread is kept off the processor between them; clocks of
// different origins or units fall outside it.
TEST(ClockTest, BothClocksCountFromTheSameOrigin) {
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t usBefore = lang::currentTimeMicros();
        const std::uint64_t ms = lang::currentTimeMillis();
        const std::uint64_t usAfter = lang::currentTimeMicros();
        ASSERT_LE(usBefore / 1000, ms);
        ASSERT_LE(ms, usAfter / 1000);
    }
}

// Bracketed as above: the steady clock read before and after ours.
TEST(ClockTest, FollowsTheSteadyClock) {
    const auto steadyMillis = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = steadyMillis();
    const std::int64_t ours = static_cast<std::int64_t>(lang::currentTimeMillis());
    const std::int64_t after = steadyMillis();
    EXPECT_LE(before, ours);
    EXPECT_LE(ours, after);
}

}  // namespace
