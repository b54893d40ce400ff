/*
 * Draws a framed box in a fixed sequence: reset the transform, measure the edge sprites, shift the
 * box by its anchor words, report its inside to the resources, then draw edges, corners and
 * middle. Positions stay doubles until the last moment and are floored once, after all offsets are
 * added. The frame lies outside the given width and height, so edge sizes only push pieces
 * outwards.
 */
#include "pemberlock/core/BoxDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game/Anchor.h"
#include "engine/game/Resources.h"
#include "engine/gr/Context.h"
#include "pemberlock/core/SimpleDrawing.h"

namespace {

using game::Anchor;

// The default clip rectangle's reach: a fill beyond it shows nothing, and a
// whole pixel inside it converts to int.
constexpr double CLIP_REACH = 32000;

// Clamping comes before the cast because converting a double outside int's range is undefined.
int clipped(double v) {
    return static_cast<int>(std::clamp(v, -CLIP_REACH, CLIP_REACH));
}

}  // namespace

void BoxDrawing::draw(gr::Context& context, game::Resources& resources, const Slices& slices, double x,
                      double y, double width, double height, const std::string& horizontal,
                      const std::string& vertical, std::optional<uint32_t> fill) {
    // The reset comes before the finiteness test, so even a call that draws nothing leaves the
    // context with an identity transform.
    gr::Context::RenderState& rs = context.getRenderState();
    rs.x = rs.y = 0;
    rs.scaleX = rs.scaleY = 1;
    rs.angle = 0;
    rs.m00 = rs.m11 = 1;
    rs.m01 = rs.m10 = 0;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) return;

    // Unknown names measure 0 and draw nothing.
    auto measure = [&](const std::string& name, bool wide) {
        if (name.empty()) return 0.0;
        return double(wide ? resources.getSpriteWidth(name) : resources.getSpriteHeight(name));
    };
    const double top = measure(slices.topMiddle, false), bottom = measure(slices.bottomMiddle, false);
    const double left = measure(slices.left, true), right = measure(slices.right, true);

    // With x = 200, width 101 and "HCENTER", ox is -50.5 and the left edge lands at floor(149.5) =
    // 149.
    const double ox = horizontal == "HCENTER" ? -width / 2 : horizontal == "RIGHT" ? -width : 0;
    const double oy = vertical == "VCENTER" ? -height / 2 : vertical == "BOTTOM" ? -height : 0;
    // Whole pixels, held to what a float holds.
    auto px = [](double v) {
        // A finite double can still exceed float's range, where the conversion is undefined, hence
        // the clamp.
        const double limit = std::numeric_limits<float>::max();
        return static_cast<float>(std::clamp(std::floor(v), -limit, limit));
    };

    // The box's inside, frame left out: what may hold its texts.
    resources.noteDrawnBox(slices.center, px(x + ox), px(y + oy), px(width), px(height));
    // Both tests count the frame's edge, so a box whose inside is off screen is still drawn while
    // its border may show.
    if (px(y + oy - top) > float(context.getHeight())) return;  // starts below the screen
    if (px(y + height + oy + bottom) < 0) return;               // ends above it

    auto stretched = [&](const std::string& name, double sx, double sy, double w, double h) {
        if (!name.empty())
            resources.drawSprite(name, px(sx), px(sy), px(w), px(h), Anchor{Anchor::TOP, Anchor::LEFT});
    };
    stretched(slices.topMiddle, x + ox, y + oy - top, width, top);
    stretched(slices.bottomMiddle, x + ox, y + height + oy, width, bottom);
    stretched(slices.left, x + ox - left, y + oy, left, height);
    stretched(slices.right, x + width + ox, y + oy, right, height);

    // Each corner touches the box's corner with its own opposite corner.
    auto corner = [&](const std::string& name, double cx, double cy, int32_t v, int32_t h) {
        if (!name.empty()) resources.drawSprite(name, px(cx), px(cy), Anchor{v, h});
    };
    corner(slices.topLeft, x + ox, y + oy, Anchor::BOTTOM, Anchor::RIGHT);
    corner(slices.topRight, x + width + ox, y + oy, Anchor::BOTTOM, Anchor::LEFT);
    corner(slices.bottomLeft, x + ox, y + height + oy, Anchor::TOP, Anchor::RIGHT);
    corner(slices.bottomRight, x + width + ox, y + height + oy, Anchor::TOP, Anchor::LEFT);

    // A given fill replaces the centre sprite whatever its value, even with zero alpha.
    if (fill) {
        SimpleDrawing::resetRenderState(context);
        // Both edges are floored and the size is their difference: x = 10.5 and width 20.5 give 10
        // and 31, so 21 pixels, where the centre sprite would get floor(20.5) = 20.
        const int x0 = clipped(std::floor(x + ox)), y0 = clipped(std::floor(y + oy));
        const int x1 = clipped(std::floor(x + width - 1 + ox) + 1),
                  y1 = clipped(std::floor(y + height - 1 + oy) + 1);
        context.fillRect(*fill, x0, y0, x1 - x0, y1 - y0, 0);
    } else {
        stretched(slices.center, x + ox, y + oy, width, height);
    }
}
