#pragma once

#include "engine/gr/Context.h"
#include "engine/math/float2.h"
#include "engine/math/float3.h"

namespace gr {

// Where the immediate 2D drawing (lines, rectangles, circles, images) puts
// a point: a local point (u, v) of a shape with its origin at (ox, oy) in
// top-left-origin pixels is turned about the render state's pivot,
// translated, and taken to clip space with the screen scale over the
// viewport's size; every corner has z 0.001.
class Placement2D {
public:
    static constexpr float DEPTH = 0.001f;

    explicit Placement2D(Context& context);

    // False when the viewport has no area: nothing can be placed then.
    bool isValid() const { return m_vw > 0 && m_vh > 0; }

    // The pixel position of a local point.
    math::float2 place(float ox, float oy, float u, float v) const;
    // Pixels to clip space (screen scale and viewport).
    math::float3 toClip(float x, float y) const;
    math::float3 toClip(const math::float2& p) const { return toClip(p.x, p.y); }
    // place, then toClip.
    math::float3 clip(float ox, float oy, float u, float v) const { return toClip(place(ox, oy, u, v)); }
    // The same in double precision, for points too far out for a float to
    // place to the pixel: x and y only.
    void clip(double ox, double oy, double u, double v, double& cx, double& cy) const;

    // Whether the bounding box of the corners lies wholly outside the clip
    // square: maxX < -1, maxY < -1, minX >= 1 or minY >= 1.
    static bool isCulled(const math::float3* corners, int count);
    // The images' fast path tests y the other way round: maxX < -1,
    // minX >= 1, minY > 1 or maxY <= -1.
    static bool isCulledImage(const math::float3* corners, int count);

    const Context::RenderState& state() const { return m_state; }
    float viewportWidth() const { return m_vw; }
    float viewportHeight() const { return m_vh; }

private:
    const Context::RenderState& m_state;
    float m_vw;
    float m_vh;
};

}  // namespace gr
