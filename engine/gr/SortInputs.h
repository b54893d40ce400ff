#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/float4.h"
#include "engine/math/float4x4.h"

namespace gr {

// What the triangle sort of a primitive drawn with a sorting effect reads:
// the bone matrices, world transform and camera position that the last
// sorting shader received, and the work buffer the sort reuses between
// frames. A context owns one; its shaders write it, its primitives read it.
struct SortInputs {
    std::vector<math::float4x4> boneMatrices;
    math::float4x4 worldTransform = math::float4x4(1.0f);
    math::float4 cameraPosition = math::float4(0, 0, 0, 0);
    std::vector<uint8_t> workBuffer;
};

}  // namespace gr
