#pragma once

#include <cstdint>

namespace gr {

// An integer rectangle: left, top, right, bottom (viewports, scissor and clip
// rectangles, in top-left-origin pixels).
class Rect {
public:
    Rect() : left(0), top(0), right(0), bottom(0) {}
    Rect(int32_t width, int32_t height) : left(0), top(0), right(width), bottom(height) {}
    Rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : left(left), top(top), right(right), bottom(bottom) {}

    void setLeft(int32_t v) { left = v; }
    void setTop(int32_t v) { top = v; }
    void setRight(int32_t v) { right = v; }
    void setBottom(int32_t v) { bottom = v; }
    int32_t getLeft() const { return left; }
    int32_t getTop() const { return top; }
    int32_t getRight() const { return right; }
    int32_t getBottom() const { return bottom; }
    // Computed in 64 bits, so extreme edges wrap instead of overflowing.
    int32_t width() const { return int32_t(int64_t(right) - left); }
    int32_t height() const { return int32_t(int64_t(bottom) - top); }

    bool operator!=(const Rect& o) const {
        return left != o.left || top != o.top || right != o.right || bottom != o.bottom;
    }
    bool operator==(const Rect& o) const { return !(*this != o); }

    int32_t left, top, right, bottom;
};

}  // namespace gr
