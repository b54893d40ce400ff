/*
 * Arithmetic for three-component vectors, usable in constant expressions apart from length, which
 * needs a square root. The binary operators take one operand by value, change that copy through
 * the compound operators and return it, so the caller's vectors stay as they were. length is built
 * on dot of a vector with itself.
 */
#pragma once

#include <cmath>

#include "engine/math/float2.h"

namespace math {

// 3D vector or point. Default construction leaves the values unset.
struct float3 {
    float x, y, z;

    float3() = default;
    constexpr float3(float x, float y, float z) : x(x), y(y), z(z) {}
    constexpr float3(const float2& v, float z) : x(v.x), y(v.y), z(z) {}

    constexpr float3& operator+=(const float3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr float3& operator-=(const float3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr float3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
};

constexpr float3 operator+(float3 a, const float3& b) {
    return a += b;
}
constexpr float3 operator-(float3 a, const float3& b) {
    return a -= b;
}
constexpr float3 operator-(const float3& a) {
    return float3(-a.x, -a.y, -a.z);
}
constexpr float3 operator*(float3 a, float s) {
    return a *= s;
}
constexpr float3 operator*(float s, float3 a) {
    return a *= s;
}
// Exact comparison with no tolerance: a NaN component makes a vector unequal even to itself, while
// 0 and -0 count as equal.
constexpr bool operator==(const float3& a, const float3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
constexpr bool operator!=(const float3& a, const float3& b) {
    return !(a == b);
}

constexpr float dot(const float3& a, const float3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The operand order sets the sign: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1), the swapped order (0, 0,
// -1).
constexpr float3 cross(const float3& a, const float3& b) {
    return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float length(const float3& v) {
    return std::sqrt(dot(v, v));
}

}  // namespace math
