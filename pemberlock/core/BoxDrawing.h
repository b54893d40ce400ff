#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace game {
class Resources;
}
namespace gr {
class Context;
}

// A nine-slice box of the user interface in screen pixels: four edges
// stretched along the box, four corners at their own size outside it, and
// the middle either filled with one colour or covered by the stretched
// centre sprite. Main thread only.
class BoxDrawing {
public:
    // The sprite (or composite) names of the nine pieces; an empty name is
    // a piece that is not drawn and measures 0.
    struct Slices {
        std::string topLeft, topMiddle, topRight;
        std::string left, center, right;
        std::string bottomLeft, bottomMiddle, bottomRight;
    };

    // The box W by H placed at (x, y) by its anchor words ("HCENTER" and
    // "RIGHT" across, "VCENTER" and "BOTTOM" down; any other word is the
    // left or top edge). Coordinates and sizes are rounded down to whole
    // pixels. A box wholly below or above the screen draws nothing; so does
    // one with a non-finite number. fill is 0xAARRGGBB.
    static void draw(gr::Context& context, game::Resources& resources, const Slices& slices, double x,
                     double y, double width, double height, const std::string& horizontal,
                     const std::string& vertical, std::optional<uint32_t> fill);
};
