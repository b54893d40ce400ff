#pragma once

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

// A x B (B applies first).
float4x4 mul4x4(const float4x4& a, const float4x4& b);
// The same into result (which may be a or b).
void mul4x4(float4x4& result, const float4x4& a, const float4x4& b);

// M x v.
float4 mul(const float4x4& m, const float4& v);

// General inverse by cofactors divided by the determinant; a singular
// matrix gives infinities or NaN.
float4x4 inverse(const float4x4& m);

}  // namespace math
