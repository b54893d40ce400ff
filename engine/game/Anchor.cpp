/*
 * Turns anchor words into the two halves of an Anchor, and those halves into distances from the
 * left and top edges of a box. parseAnchor writes one half per call, so a full anchor takes two
 * calls, in either order.
 */
#include "engine/game/Anchor.h"

#include <cstring>

#include "engine/lang/Exception.h"

namespace game {

void parseAnchor(Anchor& anchor, const std::string& token) {
    if (token.empty()) return;
    // The flag is needed because the two enums share numbers: 1 is both VCENTER and HCENTER.
    static const struct {
        const char* word;
        bool vertical;
        int32_t value;
    } words[] = {{"TOP", true, Anchor::TOP},      {"VCENTER", true, Anchor::VCENTER}, {"BOTTOM", true, Anchor::BOTTOM},
                 {"BASELINE", true, Anchor::BASELINE}, {"VPIVOT", true, Anchor::VPIVOT}, {"LEFT", false, Anchor::LEFT},
                 {"HCENTER", false, Anchor::HCENTER}, {"RIGHT", false, Anchor::RIGHT},   {"HPIVOT", false, Anchor::HPIVOT}};
    for (const auto& w : words) {
        if (token != w.word) continue;
        (w.vertical ? anchor.vertical : anchor.horizontal) = w.value;
        return;
    }
    throw lang::Exception(lang::Format("Invalid anchor: {0}", token));
}

int anchorOffsetX(const Anchor& anchor, int width, int pivotX) {
    switch (anchor.horizontal) {
    case Anchor::HCENTER:
        // A width of 7 gives 3.
        return width >> 1;
    case Anchor::RIGHT:
        return width;
    case Anchor::HPIVOT:
        return pivotX;
    default:
        return 0;
    }
}

int anchorOffsetY(const Anchor& anchor, int height, int pivotY) {
    switch (anchor.vertical) {
    case Anchor::VCENTER:
        return height >> 1;
    case Anchor::BOTTOM:
        return height;
    // Both give the same offset, although operator== still tells the two anchors apart.
    case Anchor::BASELINE:
    case Anchor::VPIVOT:
        return pivotY;
    default:
        return 0;
    }
}

}  // namespace game
