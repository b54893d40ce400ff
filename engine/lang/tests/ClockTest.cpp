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
    // Both clocks count from the same origin.
    EXPECT_LE(ms0, us0 / 1000 + 1);
    EXPECT_GE(ms0 + 1, us0 / 1000);
}

TEST(ClockTest, FollowsTheSteadyClock) {
    const auto steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const std::int64_t ours = static_cast<std::int64_t>(lang::currentTimeMillis());
    EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(steady), 1000.0);
}

}  // namespace
