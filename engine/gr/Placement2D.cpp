/*
 * Turns local 2D points into pixels and then into clip space, and tests whether corners miss the
 * clip square. Placing reads the render state, scaling also needs the viewport size taken at
 * construction, and the cull tests expect corners already in clip space.
 */
#include "engine/gr/Placement2D.h"

#include <algorithm>

namespace gr {

namespace {

struct Box {
    float minX, minY, maxX, maxY;
};

// Reads corners[0] before the loop, so count must be at least 1.
Box boxOf(const math::float3* corners, int count) {
    Box b{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (int i = 1; i < count; ++i) {
        b.minX = std::min(b.minX, corners[i].x);
        b.maxX = std::max(b.maxX, corners[i].x);
        b.minY = std::min(b.minY, corners[i].y);
        b.maxY = std::max(b.maxY, corners[i].y);
    }
    return b;
}

}  // namespace

Placement2D::Placement2D(Context& context)
    : m_state(context.getRenderState()),
      m_vw(float(context.getViewport().width())),
      m_vh(float(context.getViewport().height())) {}

// The pivot is subtracted before the matrix and added back after, so it stays fixed. With pivot
// (10, 10), m00 = m11 = 0, m01 = 1, m10 = -1 and no offsets, (20, 10) lands at (10, 20).
math::float2 Placement2D::place(float ox, float oy, float u, float v) const {
    const Context::RenderState& s = m_state;
    const float du = u - s.pivotX, dv = v - s.pivotY;
    return math::float2(s.x + ox + s.pivotX + s.m00 * du + s.m10 * dv, s.y + oy + s.pivotY + s.m01 * du + s.m11 * dv);
}

void Placement2D::clip(double ox, double oy, double u, double v, double& cx, double& cy) const {
    const Context::RenderState& s = m_state;
    const double du = u - s.pivotX, dv = v - s.pivotY;
    const double px = s.x + ox + s.pivotX + s.m00 * du + s.m10 * dv;
    const double py = s.y + oy + s.pivotY + s.m01 * du + s.m11 * dv;
    cx = px * 2.0 * s.scaleX / m_vw - 1.0;
    cy = py * (-2.0 * s.scaleY) / m_vh + 1.0;
}

// Divides by the viewport size, so isValid must hold. At scale 1 and width 800, x = 400 gives 0,
// while y = 0 gives +1.
math::float3 Placement2D::toClip(float x, float y) const {
    return math::float3(x * 2.0f * m_state.scaleX / m_vw - 1.0f, y * (-2.0f * m_state.scaleY) / m_vh + 1.0f, DEPTH);
}

bool Placement2D::isCulled(const math::float3* corners, int count) {
    const Box b = boxOf(corners, count);
    return b.maxX < -1.0f || b.maxY < -1.0f || b.minX >= 1.0f || b.minY >= 1.0f;
}

// A flat box at clip y -1 is dropped here but kept by isCulled.
bool Placement2D::isCulledImage(const math::float3* corners, int count) {
    const Box b = boxOf(corners, count);
    return b.maxX < -1.0f || b.minX >= 1.0f || b.minY > 1.0f || b.maxY <= -1.0f;
}

}  // namespace gr
