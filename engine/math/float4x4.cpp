/*
 * Builds, transposes, compares and inverts general 4x4 matrices. Elements are addressed as row * 4
 * + column throughout, which lets the inverse work out its adjugate in scalars and then divide it
 * by the determinant one row of four lanes at a time.
 */
#include "engine/math/float4x4.h"

#include <cmath>

#include "engine/math/Lanes.h"

namespace math {

using namespace lanes;

float4x4::float4x4(float d) {
    for (float& e : m) e = 0.f;
    // Must follow the clearing loop, which would otherwise wipe the diagonal.
    m[0] = m[5] = m[10] = m[15] = d;
}

float4x4::float4x4(const float3x4& a) {
    for (int i = 0; i < 12; ++i) m[i] = a.m[i];
    m[12] = m[13] = m[14] = 0.f;
    m[15] = 1.f;
}

float4x4 float4x4::transpose() const {
    float4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[j * 4 + i] = m[i * 4 + j];
    return r;
}

float4x4 float4x4::perspective(float angle, float near, float far, float aspect) {
    float f = 1.f / std::tan(angle * 0.5f);
    // The tangent is negative for a negative angle, for example -1 at -pi/2; flipping the sign
    // keeps the image from being mirrored.
    if (f < 0.f) f = -f;
    float4x4 r(0.f);
    r(0, 0) = f;
    // x has scale f and y has f * aspect, so a larger aspect stretches y and leaves x unchanged.
    r(1, 1) = f * aspect;
    // Depth after division by w is (z * far - near * far) / ((far - near) * z). With near 1 and
    // far 101, z = 1 gives 0 and z = 101 gives 1. Equal near and far would divide by zero.
    r(2, 2) = far / (far - near);
    r(2, 3) = -near * far / (far - near);
    // Copies view depth z into w, ready for the perspective division.
    r(3, 2) = 1.f;
    return r;
}

bool operator==(const float4x4& a, const float4x4& b) {
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

float4x4 inverse(const float4x4& in) {
    const float* a = in.m;
    // Cofactors from the 2x2 minors of rows 0-1 (s) and rows 2-3 (c), straight-line.
    const float s0 = a[0] * a[5] - a[1] * a[4];
    const float s1 = a[0] * a[6] - a[2] * a[4];
    const float s2 = a[0] * a[7] - a[3] * a[4];
    const float s3 = a[1] * a[6] - a[2] * a[5];
    const float s4 = a[1] * a[7] - a[3] * a[5];
    const float s5 = a[2] * a[7] - a[3] * a[6];
    const float c5 = a[10] * a[15] - a[11] * a[14];
    const float c4 = a[9] * a[15] - a[11] * a[13];
    const float c3 = a[9] * a[14] - a[10] * a[13];
    const float c2 = a[8] * a[15] - a[11] * a[12];
    const float c1 = a[8] * a[14] - a[10] * a[12];
    const float c0 = a[8] * a[13] - a[9] * a[12];
    // Each minor of rows 0-1 is paired with the minor of rows 2-3 over the other two columns: s0
    // uses columns 0 and 1, c5 columns 2 and 3.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The adjugate (transposed cofactors).
    const float adj[16] = {
        a[5] * c5 - a[6] * c4 + a[7] * c3,     -a[1] * c5 + a[2] * c4 - a[3] * c3,
        a[13] * s5 - a[14] * s4 + a[15] * s3,  -a[9] * s5 + a[10] * s4 - a[11] * s3,
        -a[4] * c5 + a[6] * c2 - a[7] * c1,    a[0] * c5 - a[2] * c2 + a[3] * c1,
        -a[12] * s5 + a[14] * s2 - a[15] * s1, a[8] * s5 - a[10] * s2 + a[11] * s1,
        a[4] * c4 - a[5] * c2 + a[7] * c0,     -a[0] * c4 + a[1] * c2 - a[3] * c0,
        a[12] * s4 - a[13] * s2 + a[15] * s0,  -a[8] * s4 + a[9] * s2 - a[11] * s0,
        -a[4] * c3 + a[5] * c1 - a[6] * c0,    a[0] * c3 - a[1] * c1 + a[2] * c0,
        -a[12] * s3 + a[13] * s1 - a[14] * s0, a[8] * s3 - a[9] * s1 + a[10] * s0,
    };
    float4x4 r;
    const f4 d = splat(det);
    // No test for a zero determinant comes first, so callers must rule out singular input or check
    // that the result is finite.
    for (int i = 0; i < 16; i += 4) store(r.m + i, load(adj + i) / d);
    return r;
}

}  // namespace math
