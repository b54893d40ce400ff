#pragma once

#include "engine/math/Lanes.h"
#include "engine/math/float3x4.h"
#include "engine/math/float4.h"

namespace math {

// General 4x4 transform, row-major, transforming column vectors (v' = M x v).
// Default construction leaves the values unset.
struct alignas(16) float4x4 {
    float m[16];

    float4x4() = default;
    // d on the diagonal, 0 elsewhere (1 gives the identity, 0 the zero matrix).
    explicit float4x4(float d);
    // The 12 floats as the first three rows, the fourth row (0, 0, 0, 1).
    explicit float4x4(const float3x4& a);

    float& operator()(int row, int col) { return m[row * 4 + col]; }
    float operator()(int row, int col) const { return m[row * 4 + col]; }
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    float4x4 transpose() const;

    // Perspective projection looking along +z: view depth near maps to 0 and
    // far to 1 after the division by w = z. The angle (radians) sets the x
    // scale; near must be positive and below far.
    static float4x4 perspective(float angle, float near, float far, float aspect);
};

bool operator==(const float4x4& a, const float4x4& b);
inline bool operator!=(const float4x4& a, const float4x4& b) {
    return !(a == b);
}

// A x B (B applies first), one row of the result per 4-lane operation. The
// result may be a or b.
inline void mul4x4(float4x4& result, const float4x4& a, const float4x4& b) {
    using namespace lanes;
    const f4 b0 = load(b.m), b1 = load(b.m + 4), b2 = load(b.m + 8), b3 = load(b.m + 12);
    f4 rows[4];
    for (int i = 0; i < 4; ++i) {
        const float* ai = a.m + i * 4;
        rows[i] = splat(ai[0]) * b0 + splat(ai[1]) * b1 + splat(ai[2]) * b2 + splat(ai[3]) * b3;
    }
    for (int i = 0; i < 4; ++i) store(result.m + i * 4, rows[i]);
}
inline float4x4 mul4x4(const float4x4& a, const float4x4& b) {
    float4x4 r;
    mul4x4(r, a, b);
    return r;
}

// M x v: each row times v in one 4-lane operation, the four row sums
// gathered by shuffles.
inline float4 mul(const float4x4& m, const float4& v) {
    using namespace lanes;
    const f4 x = {v.x, v.y, v.z, v.w};
    const f4 p0 = load(m.m) * x, p1 = load(m.m + 4) * x, p2 = load(m.m + 8) * x, p3 = load(m.m + 12) * x;
    const f4 s01 = interleaveLow(p0, p1) + interleaveHigh(p0, p1);
    const f4 s23 = interleaveLow(p2, p3) + interleaveHigh(p2, p3);
    const f4 r = lowHalves(s01, s23) + highHalves(s01, s23);
    return float4(r[0], r[1], r[2], r[3]);
}

// General inverse by cofactors divided by the determinant; a singular
// matrix gives infinities or NaN.
float4x4 inverse(const float4x4& m);

}  // namespace math
