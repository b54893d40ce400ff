#pragma once

#include <cstdint>
#include <string>

#include "engine/game/Anchor.h"
#include "engine/game/Transform.h"
#include "engine/lang/Object.h"
#include "engine/lang/WeakPtr.h"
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
//
// A sprite held through lang::Ptr<Sprite> keeps its sheet alive: each such
// count also counts the sheet, so a composite, a glyph or a theme holding a
// sprite still draws after the sheet's owner let go of it. The sheet's own
// hold on its sprites counts only the sprites (there is no cycle). This is
// why the three counting operations below hide lang::Object's: keep a
// counted sprite in a lang::Ptr<Sprite> (or lang::Ptr<const Sprite>); a
// lang::Ptr<lang::Object> counts only the sprite, and its sheet pointer is
// cleared when the sheet goes. Never move a Ptr<Sprite> into a pointer of a
// base class: that count would keep the sheet forever. Sprites and sheets
// are counted on the main thread only.
class Sprite : public lang::Object {
public:
    // Orientation: 0 upright, 1 stored rotated (the region is height texels
    // wide), 2 mirrored left to right, 3 mirrored top to bottom; other values
    // are taken as 0.
    Sprite(SpriteSheet* sheet, const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY,
           int orientation = 0);
    ~Sprite() override;

    // The sheet, or null once the sheet is gone (possible only for a sprite
    // no lang::Ptr<Sprite> holds).
    SpriteSheet* getSheet() const { return m_sheet.get(); }
    const std::string& getName() const { return m_name; }
    int getX() const { return m_x; }
    int getY() const { return m_y; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getPivotX() const { return m_pivotX; }
    int getPivotY() const { return m_pivotY; }
    // Top-left, top-right, bottom-left, bottom-right.
    const math::float2* getTexCoords() const { return m_uv; }

    // Draws the sprite at its natural size with the anchor's point at (x, y).
    void draw(gr::Context* context, float x, float y, Anchor anchor) const;
    // Draws it stretched to width by height; the anchor still moves it by the
    // natural size and pivot.
    void drawScaled(gr::Context* context, float x, float y, float width, float height, Anchor anchor) const;

    // Maps the four points (x, y, 0) through the transform (its 2D part when
    // it is 2D) and draws the sprite's region there through the sheet's
    // image. Nothing without a sheet image. shader and colours may be null.
    void drawTransformed(gr::Context* context, const Transform& transform, const math::float2 corners[4],
                         gr::Shader* shader, const math::float4* colours) const;
    void drawTransformed(gr::Context* context, const Transform& transform, const math::float2 corners[4],
                         gr::Shader* shader) const {
        drawTransformed(context, transform, corners, shader, nullptr);
    }

    // Counting through lang::Ptr<Sprite>: the sprite and, while it exists,
    // its sheet. Release drops the sprite's count first, so the sheet can
    // never free a sprite that is still being released.
    void addReference() const noexcept;
    void releaseReference() const noexcept;
    bool tryAddReference() const noexcept;

private:
    lang::WeakPtr<SpriteSheet> m_sheet;
    std::string m_name;
    int16_t m_x, m_y, m_width, m_height, m_pivotX, m_pivotY;
    math::float2 m_uv[4];
};

}  // namespace game
