#pragma once

#include <cstdint>

namespace gr {

// A colour of four floats; 0 to 1 is the meaningful range, nothing clamps.
// The packed form (uint32 argb) holds alpha in bits 24-31, red 16-23,
// green 8-15 and blue 0-7.
class Color {
public:
    Color() : r(0), g(0), b(0), a(0) {}
    Color(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    // Each 8-bit channel times 1/255 in single precision (one multiplication).
    explicit Color(uint32_t argb);
    ~Color() {}

    float getRed() const { return r; }
    float getGreen() const { return g; }
    float getBlue() const { return b; }
    float getAlpha() const { return a; }

    // Per channel: 0 unless c >= 0 holds (so NaN gives 0), 255 above 1,
    // otherwise c * 255 truncated toward zero.
    uint32_t toARGB() const;

    Color operator*(const Color& o) const { return Color(r * o.r, g * o.g, b * o.b, a * o.a); }

    float r, g, b, a;
};

}  // namespace gr
