#pragma once

#include <cstdint>

namespace lang {

// Monotonic clocks from an arbitrary origin: they never step backwards and
// do not follow changes of the calendar clock.

// Milliseconds, for time-outs, time stamps and scheduling.
std::uint64_t currentTimeMillis();
// Microseconds, for the frame loop.
std::uint64_t currentTimeMicros();

}  // namespace lang
