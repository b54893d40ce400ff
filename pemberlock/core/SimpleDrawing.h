#pragma once

#include <cstdint>

#include "engine/gr/Context.h"
#include "engine/lua/LuaState.h"

// The scripts' plain drawing on the rendering context: filled rectangles in
// screen pixels under the context's 2D render state, and the render state
// itself.
class SimpleDrawing {
public:
    // The 2D render state back to its defaults (clip -32000 to 32000, no
    // rotation, translation 0, scale 1, origin 0, alpha 1).
    static void resetRenderState(gr::Context& context);
    // 0xAARRGGBB from fractions 0 to 1, each channel truncated after x 255;
    // channels outside 0 to 1 (or NaN) are held to the nearest end.
    static uint32_t colourWord(float r, float g, float b, float a);
    // A pixel coordinate truncated; NaN is 0, values no int holds are held
    // to its range.
    static int pixel(float v);
    // The rectangle from (x1, y1) to (x2, y2), corners truncated to whole
    // pixels; the render state is reset first unless keepState.
    static void drawRect(gr::Context& context, float r, float g, float b, float a, float x1, float y1, float x2,
                         float y2, bool keepState);
    // The script call's numbers into the render state: translation (2),
    // scale (4), angle (5), origin (7), alpha (8). A non-number that is read
    // raises the binding's type error; what was set before it stays.
    static void setRenderState(gr::Context& context, lua::LuaState* state);
};
