/*
 * Arithmetic for four-component vectors in which w is treated just like x, y and z: it is added,
 * scaled, negated and compared with them. The binary operators change a by-value copy through the
 * compound operators, so a new component rule belongs in the compound form.
 */
#pragma once

#include "engine/math/float3.h"

namespace math {

// 4D vector, colour or homogeneous point. Default construction leaves the
// values unset.
struct float4 {
    float x, y, z, w;

    float4() = default;
    constexpr float4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    // For a homogeneous point, w = 1 lets a matrix's translation column act; w = 0 cancels it, as
    // suits a direction.
    constexpr float4(const float3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

    constexpr float4& operator+=(const float4& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    constexpr float4& operator-=(const float4& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    constexpr float4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
};

constexpr float4 operator+(float4 a, const float4& b) {
    return a += b;
}
constexpr float4 operator-(float4 a, const float4& b) {
    return a -= b;
}
constexpr float4 operator-(const float4& a) {
    return float4(-a.x, -a.y, -a.z, -a.w);
}
constexpr float4 operator*(float4 a, float s) {
    return a *= s;
}
constexpr float4 operator*(float s, float4 a) {
    return a *= s;
}
// Exact, component by component; a NaN in either vector makes the result false.
constexpr bool operator==(const float4& a, const float4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
constexpr bool operator!=(const float4& a, const float4& b) {
    return !(a == b);
}

// Includes w: two points with w = 1 give 1 more than their 3D dot product.
constexpr float dot(const float4& a, const float4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

}  // namespace math
