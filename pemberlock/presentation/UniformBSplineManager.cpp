/*
 * Keeps sampled paths in numbered slots and offers them to the scripts as methods of a Lua object.
 * Creating a path appends a slot and returns its index; reading and drawing look the index up
 * again and do nothing, or give 0, when the slot is empty or out of range. Deleting empties a slot
 * without moving the others, while clearing drops them all, so numbering starts again at 0 and ids
 * from before may name new paths.
 */
#include "pemberlock/presentation/UniformBSplineManager.h"

#include <cmath>
#include <cstdint>

#include "engine/lang/Log.h"

namespace {

// A script number as a whole number, or -1 when no int holds it.
int64_t whole(float value) {
    // The limit lies below 2147483647, so callers can narrow the result to int. Fractions are cut
    // toward zero, so -0.5 names slot 0.
    if (!std::isfinite(value) || std::fabs(value) >= 2.0e9f) return -1;
    return static_cast<int64_t>(value);
}

}  // namespace

UniformBSplineManager::UniformBSplineManager(lua::LuaTable* target, lua::LuaState* state, gr::Context* context)
    : lua::LuaObject(state), m_context(context) {
    registerMethod("create", this, &UniformBSplineManager::create);
    // Registered differently from the others because it works on the Lua stack itself and returns
    // how many results it pushed: two or none.
    registerLuaMethod("getValueAt", this, &UniformBSplineManager::getValueAt);
    registerMethod("getLength", this, &UniformBSplineManager::getLength);
    registerMethod("delete", this, &UniformBSplineManager::remove);
    registerMethod("drawWindSplines", this, &UniformBSplineManager::drawWindSplines);
    registerMethod("clear", this, &UniformBSplineManager::clear);
    if (target) target->set("UniformBSplineManager", static_cast<const lua::LuaTable&>(*this));
}

UniformBSplineManager::~UniformBSplineManager() = default;

BSpline* UniformBSplineManager::find(float id) const {
    const int64_t i = whole(id);
    if (i < 0 || i >= static_cast<int64_t>(m_splines.size())) return nullptr;
    return m_splines[static_cast<size_t>(i)].get();
}

float UniformBSplineManager::create(lua::LuaTable points, float samplesPerSegment) {
    // Entries 1, 2, ... up to the first that is not a table.
    std::vector<BSpline::Point> control;
    lua_State* L = points.getState()->getInterpreter();
    for (int i = 1;; ++i) {
        lua::LuaStackGuard guard(L);
        points.push();
        lua_rawgeti(L, -1, i);
        if (!lua_istable(L, -1)) break;
        lua::LuaTable point(points.getState(), -1);
        control.push_back(BSpline::Point{point.get<float>("x"), point.get<float>("y")});
    }
    const int64_t n = whole(samplesPerSegment);
    auto spline = std::make_unique<BSpline>(BSpline::sample(control, static_cast<int>(n)));
    // An empty path is logged but still stored, so the script gets an id of its own for it.
    if (spline->count == 0) {
        lang::log::write("", __FILE__, "create", __LINE__, lang::log::LEVEL_WARNING,
                         "B-spline of %d control points and %g samples per segment has no points",
                         static_cast<int>(control.size()), static_cast<double>(samplesPerSegment));
    }
    m_splines.push_back(std::move(spline));
    return static_cast<float>(m_splines.size() - 1);
}

int UniformBSplineManager::getValueAt(lua::LuaState* state) {
    const float id = state->toNumber(1);
    const float t = state->toNumber(2);
    BSpline* spline = find(id);
    float x = 0, y = 0;
    if (!spline || !spline->getValueAt(t, x, y)) return 0;
    state->pushNumber(x);
    state->pushNumber(y);
    return 2;
}

float UniformBSplineManager::getLength(float id) {
    BSpline* spline = find(id);
    return spline ? spline->length : 0.0f;
}

void UniformBSplineManager::remove(float id) {
    // Repeats the range test of find because the slot itself has to be reset, not just the path
    // read.
    const int64_t i = whole(id);
    if (i < 0 || i >= static_cast<int64_t>(m_splines.size())) return;
    m_splines[static_cast<size_t>(i)].reset();
}

void UniformBSplineManager::drawWindSplines(float id, float progress, float steps, float tailLength, float scale,
                                            float offsetX, float offsetY, float zoom) {
    BSpline* spline = find(id);
    if (!spline || !m_context) return;
    gr::Context::RenderState& state = m_context->getRenderState();
    // The shared render state is reset before the checks below, so it changes even when nothing is
    // drawn; after a drawing it keeps the last step's values.
    state = gr::Context::RenderState();
    const int64_t count = whole(steps);
    if (count < 1 || spline->count == 0) return;

    bool havePrevious = false;
    float qx = 0, qy = 0;
    for (int64_t k = 0; k < count; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(count);
        // Spreads the steps from the tail (f = 0) towards the head (f near 1). With tailLength 0.5
        // and progress 0.5 the streak runs from 0.75 - 0.5 = 0.25 up to nearly 0.75 of the path;
        // progress 0 puts it before the start and progress 1 past the end.
        float u = progress * (1 + tailLength) - tailLength * (1 - f);
        // Of the steps not yet on the path only the first is kept, clamped to 0, so that the
        // visible part begins exactly at the path's start.
        if (u <= 0 && havePrevious) continue;
        u = u < 0 ? 0 : (u > 1 ? 1 : u);
        float x = 0, y = 0;
        spline->getValueAt(u, x, y);
        const float px = (x * scale - offsetX) * zoom;
        const float py = (y * scale - offsetY) * zoom;
        if (havePrevious) {
            const float dx = px - qx;
            const float dy = py - qy;
            const float len = std::sqrt(dx * dx + dy * dy);
            const float nx = dx / len;
            const float ny = dy / len;
            const float angle = static_cast<float>(std::atan2(static_cast<double>(ny), static_cast<double>(nx)));
            // w climbs from 0 at the tail to 1 in the middle and falls back towards 0; amp rounds
            // that off with a sine. At f = 0.25, w is 0.5 and amp about 0.707, which makes the
            // streak about 14.1 x zoom high.
            const float w = f < 0.5f ? 2 * f : 2 - 2 * f;
            const float amp = static_cast<float>(std::sin(static_cast<double>(w * 1.570796f)));
            // Starts at the previous point and goes half the height (10 x zoom x amp) sideways,
            // which centres the bar on the path, then zoom x amp backwards, so that with the extra
            // 2 x zoom of width neighbouring bars overlap.
            state.x = qx + 10 * zoom * amp * (ny - 0.1f * nx);
            state.y = qy - 10 * zoom * amp * (nx + 0.1f * ny);
            state.angle = angle;
            state.m00 = std::cos(angle);
            state.m01 = std::sin(angle);
            state.m10 = -std::sin(angle);
            state.m11 = std::cos(angle);
            const float width = 2 * zoom + len;
            const float height = 20 * zoom * amp;
            // A step of no length has no direction, and sizes no int holds
            // cannot be drawn: both draw nothing.
            if (len > 0 && std::isfinite(width) && std::isfinite(height) && std::fabs(width) < 2.0e9f &&
                std::fabs(height) < 2.0e9f) {
                // The ends fade out and the middle is whitest: w = 0.5 gives alpha 63, red 223 and
                // green 242, with blue fixed at 255.
                const uint32_t a = static_cast<uint32_t>(w * 127.5f);
                const uint32_t r = static_cast<uint32_t>(191.25f + 63.75f * w);
                const uint32_t g = static_cast<uint32_t>(229.5f + 25.5f * w);
                m_context->fillRect(a << 24 | r << 16 | g << 8 | 255u, 0, 0, static_cast<int>(width),
                                    static_cast<int>(height), 0);
            }
        }
        qx = px;
        qy = py;
        havePrevious = true;
        // The clamped end is reached; with a tail length of 0 or more, further steps would only
        // repeat this point.
        if (u >= 1) break;
    }
}

void UniformBSplineManager::clear() {
    m_splines.clear();
}
