/*
 * Draws filled rectangles for scripts and writes the context's 2D render state from a script
 * call's arguments. Floats are brought into range before they are cast, because casting NaN or an
 * out-of-range value is undefined. The render state lives in the context, so values set from a
 * script stay until something resets them, as drawRect does unless told to keep them.
 */
#include "pemberlock/core/SimpleDrawing.h"

#include <cmath>

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace {

uint32_t channel(float fraction) {
    const float v = fraction * 255.0f;
    // The negated test sends NaN to 0 as well.
    if (!(v > 0)) return 0;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

}  // namespace

int SimpleDrawing::pixel(float v) {
    if (!(v == v)) return 0;
    // This is 2^31 - 128, the largest float below 2^31; the next one up would overflow the int.
    if (v >= 2147483520.0f) return 2147483520;
    if (v <= -2147483520.0f) return -2147483520;
    return static_cast<int>(v);
}

void SimpleDrawing::resetRenderState(gr::Context& context) { context.getRenderState() = gr::Context::RenderState(); }

uint32_t SimpleDrawing::colourWord(float r, float g, float b, float a) {
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void SimpleDrawing::drawRect(gr::Context& context, float r, float g, float b, float a, float x1, float y1, float x2,
                             float y2, bool keepState) {
    if (!keepState) resetRenderState(context);
    // The size is truncated from the difference: x1 = 0.6 and x2 = 2.4 give x 0 and width 1.
    context.fillRect(colourWord(r, g, b, a), pixel(x1), pixel(y1), pixel(x2 - x1), pixel(y2 - y1), 0);
}

void SimpleDrawing::setRenderState(gr::Context& context, lua::LuaState* state) {
    const int n = state->getTop();
    auto number = [&](int index) {
        if (!state->isNumber(index)) {
            throw lang::Exception(lang::Format("setRenderState takes numbers; argument {0} is {1}", index,
                                               std::string(lua::LuaState::getTypeName(state->getType(index)))));
        }
        return state->toNumber(index);
    };
    gr::Context::RenderState& rs = context.getRenderState();
    if (n < 2) return;
    rs.x = number(1);
    rs.y = number(2);
    // An incomplete pair is ignored: three arguments set only x and y.
    if (n >= 4) {
        rs.scaleX = number(3);
        rs.scaleY = number(4);
    }
    if (n >= 5) {
        rs.angle = number(5);
        rs.m00 = std::cos(rs.angle);
        rs.m01 = std::sin(rs.angle);
        rs.m10 = -std::sin(rs.angle);
        rs.m11 = std::cos(rs.angle);
    }
    if (n >= 7) {
        rs.pivotX = number(6);
        rs.pivotY = number(7);
    }
    if (n >= 8) rs.alpha = number(8);
}
