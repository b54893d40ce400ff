/*
 * Composes 2D affine transforms by expanding the 3x3 product, with the constant last row folded
 * in.
 */
#include "engine/math/float2x3.h"

namespace math {

float2x3 mulAffine2x3(const float2x3& a, const float2x3& b) {
    float2x3 r;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j);
        // b's implied third row is (0, 0, 1), so a's translation enters column 2 alone, unscaled.
        r(i, 2) += a(i, 2);
    }
    return r;
}

}  // namespace math
