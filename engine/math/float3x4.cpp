/*
 * Builds, composes and inverts 3D affine transforms held as three rows. The product works on whole
 * rows in vector lanes and the inverse on scalars; both account for the implied fourth row without
 * storing it.
 */
#include "engine/math/float3x4.h"

#include "engine/math/Lanes.h"

namespace math {

using namespace lanes;

float3x4 setDiagonal3x4(float d) {
    float3x4 r;
    for (float& e : r.m) e = 0.f;
    r.m[0] = r.m[5] = r.m[10] = d;
    return r;
}

float3x4 mulAffine3x4(const float3x4& a, const float3x4& b) {
    const f4 b0 = load(b.m), b1 = load(b.m + 4), b2 = load(b.m + 8);
    // b's implied fourth row. Scaled by ai[3], it adds a's translation to lane 3 and leaves the
    // linear part alone.
    const f4 last = {0.f, 0.f, 0.f, 1.f};
    float3x4 r;
    for (int i = 0; i < 3; ++i) {
        const float* ai = a.m + i * 4;
        store(r.m + i * 4, splat(ai[0]) * b0 + splat(ai[1]) * b1 + splat(ai[2]) * b2 + splat(ai[3]) * last);
    }
    return r;
}

float3x4 inverseAffine3x4(const float3x4& m) {
    const float a = m(0, 0), b = m(0, 1), c = m(0, 2);
    const float d = m(1, 0), e = m(1, 1), f = m(1, 2);
    const float g = m(2, 0), h = m(2, 1), k = m(2, 2);
    // Cofactors of the 3x3 part, transposed (the adjugate).
    const float c00 = e * k - f * h, c01 = c * h - b * k, c02 = b * f - c * e;
    const float c10 = f * g - d * k, c11 = a * k - c * g, c12 = c * d - a * f;
    const float c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
    // Expansion along the first row of m, reusing the first column of the adjugate.
    const float det = a * c00 + b * c10 + c * c20;
    float3x4 r;
    r(0, 0) = c00 / det, r(0, 1) = c01 / det, r(0, 2) = c02 / det;
    r(1, 0) = c10 / det, r(1, 1) = c11 / det, r(1, 2) = c12 / det;
    r(2, 0) = c20 / det, r(2, 1) = c21 / det, r(2, 2) = c22 / det;
    const float tx = m(0, 3), ty = m(1, 3), tz = m(2, 3);
    // Reads the inverted linear part, so it must follow the nine divisions. With a linear part of
    // 2 on the diagonal and tx = 6, r(0, 3) is -(0.5 * 6) = -3.
    for (int i = 0; i < 3; ++i) r(i, 3) = -(r(i, 0) * tx + r(i, 1) * ty + r(i, 2) * tz);
    return r;
}

}  // namespace math
