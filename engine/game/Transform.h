#pragma once

#include <cstdint>

#include "engine/math/float3x4.h"

namespace game {

// An entity's placement: a 3x4 row-major matrix (translation in column 3)
// and a 3D flag. A 2D transform uses only the upper-left 2x2 block and the x
// and y translations; its other elements are carried along unchanged.
struct Transform {
    math::float3x4 m;
    int32_t is3D;

    // The 2D identity.
    Transform();

    static Transform translation2D(float x, float y);

    float& operator()(int row, int col) { return m(row, col); }
    float operator()(int row, int col) const { return m(row, col); }
};

bool operator==(const Transform& a, const Transform& b);
inline bool operator!=(const Transform& a, const Transform& b) {
    return !(a == b);
}

// a x b (b applies first). A 3D b gives the full 3D product (a 2D a acts on
// b's first two rows only and b's third row is taken over); a 2D b combines
// only the 2x2 blocks and the x and y translations, the other elements
// coming from b, and the result is 2D.
Transform operator*(const Transform& a, const Transform& b);

}  // namespace game
