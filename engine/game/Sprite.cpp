/*
 * Maps a rectangle of a sheet's texture to drawable corners and shares the sheet's lifetime with
 * whoever holds the sprite. Texture coordinates are fixed at construction, and the draw methods
 * only supply positions for them, passing both to the sheet's image. The corner order, top-left,
 * top-right, bottom-left, bottom-right, is shared by coordinates and points and must stay the same
 * in both.
 */
#include "engine/game/Sprite.h"

#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/gr/Texture.h"

namespace game {

// The casts narrow to 16 bits without a check, so callers must pass values that fit, as the JSON
// loader's range checks ensure.
Sprite::Sprite(SpriteSheet* sheet, const std::string& name, int x, int y, int width, int height, int pivotX,
               int pivotY, int orientation)
    : m_sheet(sheet),
      m_name(name),
      m_x(static_cast<int16_t>(x)),
      m_y(static_cast<int16_t>(y)),
      m_width(static_cast<int16_t>(width)),
      m_height(static_cast<int16_t>(height)),
      m_pivotX(static_cast<int16_t>(pivotX)),
      m_pivotY(static_cast<int16_t>(pivotY)) {
    // Zeroed first because the return below leaves the coordinates like this for a sheet without a
    // usable texture.
    for (math::float2& uv : m_uv) uv = math::float2(0, 0);
    gr::Image* image = sheet ? sheet->getImage() : nullptr;
    gr::Texture* texture = image ? image->getTexture() : nullptr;
    if (!texture || texture->getWidth() <= 0 || texture->getHeight() <= 0) return;
    const float W = static_cast<float>(texture->getWidth());
    const float H = static_cast<float>(texture->getHeight());
    // A rotated sprite of 30 by 10 occupies a region 10 wide and 30 high.
    const int regionWidth = orientation == 1 ? m_height : m_width;
    const int regionHeight = orientation == 1 ? m_width : m_height;
    // Texels become fractions of the texture: x 64 and width 32 in a texture 256 wide give 0.25 to
    // 0.375.
    const float uL = static_cast<float>(m_x) / W, uR = static_cast<float>(m_x + regionWidth) / W;
    const float vT = static_cast<float>(m_y) / H, vB = static_cast<float>(m_y + regionHeight) / H;
    switch (orientation) {
    case 1:
        // The sprite lies turned a quarter clockwise in the texture, so its top-left corner is
        // found at the region's top-right.
        m_uv[0] = {uR, vT}, m_uv[1] = {uR, vB}, m_uv[2] = {uL, vT}, m_uv[3] = {uL, vB};
        break;
    case 2:
        m_uv[0] = {uR, vT}, m_uv[1] = {uL, vT}, m_uv[2] = {uR, vB}, m_uv[3] = {uL, vB};
        break;
    case 3:
        m_uv[0] = {uL, vB}, m_uv[1] = {uR, vB}, m_uv[2] = {uL, vT}, m_uv[3] = {uR, vT};
        break;
    default:
        m_uv[0] = {uL, vT}, m_uv[1] = {uR, vT}, m_uv[2] = {uL, vB}, m_uv[3] = {uR, vB};
        break;
    }
}

Sprite::~Sprite() = default;

// A sheet alive when a count was taken stays alive until that count is
// given back (the count holds it), and a sheet gone stays gone, so add and
// release always agree on whether the sheet was counted.
void Sprite::addReference() const noexcept {
    lang::Object::addReference();
    if (SpriteSheet* sheet = m_sheet.get()) sheet->addReference();
}

void Sprite::releaseReference() const noexcept {
    // Fetched before the release, which may destroy this and m_sheet with it. The pointer stays
    // good because the sheet's count is given back last.
    SpriteSheet* sheet = m_sheet.get();
    lang::Object::releaseReference();  // may delete this
    if (sheet) sheet->releaseReference();
}

bool Sprite::tryAddReference() const noexcept {
    // The sheet is counted only once the sprite's own count is secured, so a failed try leaves
    // both counts unchanged.
    if (!lang::Object::tryAddReference()) return false;
    if (SpriteSheet* sheet = m_sheet.get()) sheet->addReference();
    return true;
}

void Sprite::draw(gr::Context* context, float x, float y, Anchor anchor) const {
    drawScaled(context, x, y, static_cast<float>(m_width), static_cast<float>(m_height), anchor);
}

void Sprite::drawScaled(gr::Context* context, float x, float y, float width, float height, Anchor anchor) const {
    gr::Image* image = getSheet() ? getSheet()->getImage() : nullptr;
    if (!image || !context) return;
    // The offset comes from the natural size even when stretched, so the anchor's point does not
    // scale with width and height.
    x -= static_cast<float>(anchorOffsetX(anchor, m_width, m_pivotX));
    y -= static_cast<float>(anchorOffsetY(anchor, m_height, m_pivotY));
    image->draw(context, x, y, width, height, m_uv);
}

void Sprite::drawTransformed(gr::Context* context, const Transform& t, const math::float2 corners[4],
                             gr::Shader* shader, const math::float4* colours) const {
    gr::Image* image = getSheet() ? getSheet()->getImage() : nullptr;
    if (!image || !context) return;
    math::float3 points[4];
    for (int i = 0; i < 4; ++i) {
        // The corners lie at z 0, so the transform's third column drops out. With a translation of
        // (100, 50) and no rotation or scale, corner (-8, 4) lands at (92, 54).
        const float x = corners[i].x, y = corners[i].y;
        if (t.is3D) {
            points[i] = math::float3(t(0, 0) * x + t(0, 1) * y + t(0, 3), t(1, 0) * x + t(1, 1) * y + t(1, 3),
                                     t(2, 0) * x + t(2, 1) * y + t(2, 3));
        } else {
            points[i] = math::float3(t(0, 0) * x + t(0, 1) * y + t(0, 3), t(1, 0) * x + t(1, 1) * y + t(1, 3), 0.0f);
        }
    }
    image->drawQuad(context, points, m_uv, colours, shader);
}

}  // namespace game
