#pragma once

#include <cstdint>

namespace lang::log::detail {

// Milliseconds since 1 January 1970 on a clock that never steps backwards:
// the monotonic clock plus an offset to the calendar clock fixed once per
// process, on first use. Shared by the log and the analytics fan-out.
int64_t wallClockMillis();

// Whether the offset has been fixed yet.
bool hasWallClockOffset();

}  // namespace lang::log::detail
