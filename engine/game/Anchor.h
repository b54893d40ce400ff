#pragma once

#include <cstdint>
#include <string>

namespace game {

// Which point of a sprite lands on the place it is drawn at: a vertical and
// a horizontal part.
struct Anchor {
    enum Vertical : int32_t { TOP = 0, VCENTER = 1, BOTTOM = 2, BASELINE = 3, VPIVOT = 4 };
    enum Horizontal : int32_t { LEFT = 0, HCENTER = 1, RIGHT = 2, HPIVOT = 3 };

    int32_t vertical = VPIVOT;
    int32_t horizontal = HPIVOT;

    bool operator==(const Anchor& o) const { return vertical == o.vertical && horizontal == o.horizontal; }
    bool operator!=(const Anchor& o) const { return !(*this == o); }
};

// Sets one half of anchor from one word ("TOP", "VCENTER", "BOTTOM",
// "BASELINE", "VPIVOT", "LEFT", "HCENTER", "RIGHT", "HPIVOT", exact case);
// an empty word changes nothing; any other word throws lang::Exception
// "Invalid anchor: {0}" and changes nothing.
void parseAnchor(Anchor& anchor, const std::string& token);

// How far the anchored point lies from the left edge of something width
// wide whose pivot column is pivotX: 0 for LEFT, width >> 1 for HCENTER
// (an arithmetic shift: an odd width loses its half), width for RIGHT,
// pivotX for HPIVOT; 0 for values outside the list.
int anchorOffsetX(const Anchor& anchor, int width, int pivotX);
// The same downwards from the top edge: 0 for TOP, height >> 1 for VCENTER,
// height for BOTTOM, pivotY for BASELINE and VPIVOT.
int anchorOffsetY(const Anchor& anchor, int height, int pivotY);

}  // namespace game
