#pragma once

#include <cstdint>
#include <vector>

#include "engine/lang/Object.h"

namespace gr::gles2 {

// A copy of one uploaded surface, kept while texture shadowing is on so
// that the texture can be rebuilt after its GL objects were released.
class ShadowingSurfaceData : public lang::Object {
public:
    int32_t x = 0, y = 0;
    std::vector<uint8_t> pixels;
    int32_t pitch = 0;
    int32_t mipLevel = 0;
    int32_t width = 0, height = 0;
    int32_t format = 0;  // img::SurfaceFormat id
};

}  // namespace gr::gles2
