#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cloud/social/Color.h"

namespace social {

// A colour of the social layer (channels 0 to 1) as the views take it,
// 0xAARRGGBB.
inline uint32_t argbColor(const Color& c) {
    auto byte = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    return byte(c.alpha) << 24 | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

}  // namespace social
