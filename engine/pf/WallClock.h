#pragma once

#include <functional>

namespace pf {

// The calendar clock the platform services read (seconds since 1 January
// 1970, with fractions): the system's, or one a test sets.
class WallClock {
public:
    static double now();
    // Null restores the system clock.
    static void setSource(std::function<double()> source);
};

}  // namespace pf
