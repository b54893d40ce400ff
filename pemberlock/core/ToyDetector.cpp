#include "pemberlock/core/ToyDetector.h"

#include <cmath>

#include "engine/lua/LuaTable.h"
#include "pemberlock/core/GameLua.h"

namespace {

// The toy's feet, in points: B and A 75 apart, C at 33 along and 110 across from B.
constexpr float BASE_SQUARED = 75.0f * 75.0f;
constexpr float ALONG = 33.0f;
constexpr float ACROSS = 110.0f;
constexpr float TOLERANCE_SQUARED = 300.0f;
// The first matching frame and ten more.
constexpr int32_t HOLD_FRAMES = 10;

// (B, A, C) in the order they are tried.
constexpr int ASSIGNMENTS[6][3] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};

}  // namespace

bool ToyDetector::matches(const float x[3], const float y[3]) {
    for (const auto& a : ASSIGNMENTS) {
        const float bx = x[a[0]], by = y[a[0]];
        const float dx = x[a[1]] - bx, dy = y[a[1]] - by;
        const float d2 = dx * dx + dy * dy;
        if (std::fabs(d2 - BASE_SQUARED) > TOLERANCE_SQUARED) continue;
        const float length = std::sqrt(d2);
        const float ux = dx / length, uy = dy / length;
        const float px = bx + ALONG * ux - ACROSS * uy;
        const float py = by + ALONG * uy + ACROSS * ux;
        const float cx = x[a[2]] - px, cy = y[a[2]] - py;
        if (cx * cx + cy * cy > TOLERANCE_SQUARED) continue;
        return true;
    }
    return false;
}

void ToyDetector::update(const std::vector<framework::TouchEvent>& touches) {
    ++m_frameCount;
    if (touches.size() != 3) {
        m_matching = false;
        m_fired = false;
        return;
    }
    // A 2048-pixel-wide screen has two pixels to the point.
    const float scale = m_context && m_context->getWidth() == 2048 ? 0.5f : 1.0f;
    float x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = touches[i].x * scale;
        y[i] = touches[i].y * scale;
    }
    if (!matches(x, y)) {
        m_matching = false;
        m_fired = false;
        return;
    }
    if (!m_matching) {
        m_matching = true;
        m_firstMatchFrame = m_frameCount;
    }
    if (!m_fired && m_frameCount >= m_firstMatchFrame + HOLD_FRAMES) {
        m_fired = true;
        fire();
    }
}

void ToyDetector::fire() {
    // An empty handle: the scripts get nil as the event's details.
    if (m_gameLua) m_gameLua->notifyEventManager("EID_TOY_ACTIVATED", lua::LuaTable());
}
