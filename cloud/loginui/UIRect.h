#pragma once

#include <cmath>

namespace qcs::ui {

struct Point {
    float x = 0;
    float y = 0;
};

struct Size {
    float width = 0;
    float height = 0;
};

// A frame in points (one point is one pixel of the screen here), y down.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float right() const { return x + width; }
    float bottom() const { return y + height; }
    // Edges included, as the views' own touch tests are.
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x <= right() && p.y <= bottom(); }
    // Each value rounded to a whole point.
    Rect integral() const { return {std::round(x), std::round(y), std::round(width), std::round(height)}; }
    bool operator==(const Rect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

}  // namespace qcs::ui
