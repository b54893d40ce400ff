/*
 * Converts colours between four floats and one packed argb word.
 */
#include "engine/gr/Color.h"

namespace gr {

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

uint32_t channel(float c) {
    if (!(c >= 0.0f)) return 0;
    if (c > 1.0f) return 255;
    // Truncation turns 0.5, which is 127.5, into 127; the checks above keep the result within
    // eight bits.
    return uint32_t(c * 255.0f);
}

}  // namespace

Color::Color(uint32_t argb)
    : r(float((argb >> 16) & 0xFF) * kInv255),
      g(float((argb >> 8) & 0xFF) * kInv255),
      b(float(argb & 0xFF) * kInv255),
      a(float(argb >> 24) * kInv255) {}

uint32_t Color::toARGB() const {
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

}  // namespace gr
