#pragma once

#include <cstdint>

namespace framework {

// One touch as the application sees it: a position in pixels (y grows
// downwards) and an id that stays the same from the touch's first report to
// its last.
struct TouchEvent {
    float x = 0;
    float y = 0;
    uint32_t id = 0;
};

}  // namespace framework
