#pragma once

#include <cmath>

namespace math {

// 2D vector or point. Default construction leaves the values unset.
struct float2 {
    float x, y;

    float2() = default;
    constexpr float2(float x, float y) : x(x), y(y) {}

    constexpr float2& operator+=(const float2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr float2& operator-=(const float2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr float2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
};

constexpr float2 operator+(float2 a, const float2& b) {
    return a += b;
}
constexpr float2 operator-(float2 a, const float2& b) {
    return a -= b;
}
constexpr float2 operator-(const float2& a) {
    return float2(-a.x, -a.y);
}
constexpr float2 operator*(float2 a, float s) {
    return a *= s;
}
constexpr float2 operator*(float s, float2 a) {
    return a *= s;
}
constexpr bool operator==(const float2& a, const float2& b) {
    return a.x == b.x && a.y == b.y;
}
constexpr bool operator!=(const float2& a, const float2& b) {
    return !(a == b);
}

constexpr float dot(const float2& a, const float2& b) {
    return a.x * b.x + a.y * b.y;
}
inline float length(const float2& v) {
    return std::sqrt(dot(v, v));
}

// v divided by its length; (0, 0) when the length is below the smallest
// normal float or not a number.
float2 normalize(const float2& v);

}  // namespace math
