#pragma once

#include <cstdint>
#include <string>

#include "engine/game/Transform.h"
#include "engine/lang/Object.h"
#include "engine/math/float2.h"
#include "engine/math/float4.h"

namespace gr {
class Context;
class Shader;
}  // namespace gr

namespace game {

class SpriteSheet;

// A named rectangle of a sprite sheet's texture, with a pivot. Its texture
// coordinates are computed once, when it is made, from its rectangle, its
// orientation and the size of the sheet's texture (zero when the sheet has
// no texture then). Sizes are signed 16-bit values.
class Sprite : public lang::Object {
public:
    // Orientation: 0 upright, 1 stored rotated (the region is height texels
    // wide), 2 mirrored left to right, 3 mirrored top to bottom.
    Sprite(SpriteSheet* sheet, const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY,
           int orientation = 0);

    // The sheet, or null once the sheet is gone.
    SpriteSheet* getSheet() const { return m_sheet; }
    const std::string& getName() const { return m_name; }
    int getX() const { return m_x; }
    int getY() const { return m_y; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getPivotX() const { return m_pivotX; }
    int getPivotY() const { return m_pivotY; }
    // Top-left, top-right, bottom-left, bottom-right.
    const math::float2* getTexCoords() const { return m_uv; }

    // Maps the four points (x, y, 0) through the transform (its 2D part when
    // it is 2D) and draws the sprite's region there through the sheet's
    // image. Nothing without a sheet image. shader and colours may be null.
    void drawTransformed(gr::Context* context, const Transform& transform, const math::float2 corners[4],
                         gr::Shader* shader, const math::float4* colours) const;
    void drawTransformed(gr::Context* context, const Transform& transform, const math::float2 corners[4],
                         gr::Shader* shader) const {
        drawTransformed(context, transform, corners, shader, nullptr);
    }

    // The sheet lets go of the sprite (replaced, or the sheet is released).
    void detachFromSheet() { m_sheet = nullptr; }

private:
    SpriteSheet* m_sheet;
    std::string m_name;
    int16_t m_x, m_y, m_width, m_height, m_pivotX, m_pivotY;
    math::float2 m_uv[4];
};

}  // namespace game
