/*
 * Collects sprite rectangles as clip-space triangles and draws them together with a shader that
 * takes a tiling texture and a mask. draw() does the geometry on the CPU and appends to three
 * parallel arrays; flush() copies those into a dynamic primitive, sets the textures and empties
 * the batch. Position and scale are therefore taken from the render state at draw(), but the alpha
 * only at flush(), where one value serves the whole batch.
 */
#include "pemberlock/presentation/MaskedImage.h"

#include <algorithm>

#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/LockScope.h"
#include "engine/gr/Placement2D.h"
#include "engine/gr/Primitive.h"
#include "engine/gr/Texture.h"
#include "engine/gr/VertexFormat.h"
#include "pemberlock/presentation/GameEffects.h"

// A null context, a platform outside the cases or a failed load leaves m_shader null; flush() then
// discards the collected shapes.
MaskedImage::MaskedImage(gr::Context* context) : m_context(context) {
    if (!context) return;
    switch (context->getPlatformType()) {
        case gr::Context::PLATFORM_GL1: m_shader = GameEffects::load(*context, "sprite-straightalpha"); break;
        case gr::Context::PLATFORM_GLES2:
        case gr::Context::PLATFORM_GL2:
        case gr::Context::PLATFORM_DX11: m_shader = GameEffects::load(*context, "2d-sprite-alpha-masked"); break;
        default: break;
    }
}

void MaskedImage::draw(float x, float y, gr::Image* texture, const game::Sprite* sprite) {
    if (!m_context || !texture || !sprite) return;
    game::SpriteSheet* sheet = sprite->getSheet();
    gr::Image* mask = sheet ? sheet->getImage() : nullptr;
    gr::Texture* maskTexture = mask ? mask->getTexture() : nullptr;
    gr::Texture* tiling = texture->getTexture();
    if (!maskTexture || !tiling) return;
    const int W = m_context->getWidth(), H = m_context->getHeight();
    if (W <= 0 || H <= 0) return;

    // The sprite's rectangle with its pivot at (x, y), through the render state.
    const gr::Placement2D placement(*m_context);
    const gr::Context::RenderState& state = m_context->getRenderState();
    const float left = x - float(sprite->getPivotX()), top = y - float(sprite->getPivotY());
    const float w = float(sprite->getWidth()), h = float(sprite->getHeight());
    const float local[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    math::float2 space[4];
    math::float4 clip[4];
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const math::float2 p = placement.place(left, top, local[i][0], local[i][1]);
        // Drawing space: the placed point with the render state's scale.
        space[i] = math::float2(p.x * state.scaleX, p.y * state.scaleY);
        // Pixels to clip space with y flipped: at W = 800, x = 0 gives -1, 400 gives 0 and 800
        // gives 1, while y = 0 gives 1.
        clip[i] = math::float4(2 * space[i].x / float(W) - 1, 1 - 2 * space[i].y / float(H), 0.001f, 1);
        // The first corner seeds the bounds. Starting from the zeros above would keep 0 inside
        // them, and the test below could never reject a shape.
        minX = i ? std::min(minX, clip[i].x) : clip[i].x;
        maxX = i ? std::max(maxX, clip[i].x) : clip[i].x;
        minY = i ? std::min(minY, clip[i].y) : clip[i].y;
        maxY = i ? std::max(maxY, clip[i].y) : clip[i].y;
    }
    // Returning before the images are stored means that a shape off the screen does not change the
    // batch's texture or mask.
    if (maxX < -1 || minX > 1 || maxY < -1 || minY > 1) return;

    m_texture = texture;
    m_maskImage = mask;
    // One repeat of the tiling texture spans its image's size in pixels.
    const float tileW = float(texture->getWidth()) * float(texture->getWidth()) / float(tiling->getWidth());
    const float tileH = float(texture->getHeight()) * float(texture->getHeight()) / float(tiling->getHeight());
    const float tw = float(maskTexture->getWidth()), th = float(maskTexture->getHeight());
    // The sprite's pixel rectangle over the mask texture's size: x = 32 and width 64 in a texture
    // 256 wide give u from 0.125 to 0.375.
    const float u0 = float(sprite->getX()) / tw, u1 = float(sprite->getX() + sprite->getWidth()) / tw;
    const float v0 = float(sprite->getY()) / th, v1 = float(sprite->getY() + sprite->getHeight()) / th;
    const math::float4 maskUV[4] = {{u0, v0, 0, 0}, {u1, v0, 0, 0}, {u0, v1, 0, 0}, {u1, v1, 0, 0}};
    // Two triangles share the diagonal between corners 1 and 2, which are repeated, so each shape
    // takes six vertices.
    for (int corner : {0, 1, 2, 2, 1, 3}) {
        m_positions.push_back(clip[corner]);
        m_texCoords0.emplace_back(tileW > 0 ? space[corner].x / tileW : 0, tileH > 0 ? space[corner].y / tileH : 0,
                                  0, 0);
        m_texCoords1.push_back(maskUV[corner]);
    }
}

void MaskedImage::flush() {
    // A batch with vertices has both image pointers set, because draw() stores them before it
    // appends; the calls on them below rely on this.
    if (m_positions.empty()) return;
    if (!m_context || !m_shader) {
        clear();
        return;
    }
    m_context->flush();
    const int count = int(m_positions.size());
    gr::VertexFormat format;
    format.setPosition(gr::VertexFormat::FLOAT4);
    format.addTexCoord(gr::VertexFormat::FLOAT4);
    format.addTexCoord(gr::VertexFormat::FLOAT4);
    gr::Primitive* primitive =
        m_context->getDynamicPrimitive(gr::Primitive::PRIMITIVE_TRIANGLE_LIST, format, count, 0);
    {
        gr::LockScope lock(primitive, gr::ContextObject::LOCK_WRITE);
        primitive->setPositions(0, m_positions.data(), count);
        primitive->setTexCoords(0, 0, m_texCoords0.data(), count);
        primitive->setTexCoords(0, 1, m_texCoords1.data(), count);
        primitive->setVertexBegin(0);
        primitive->setVertexEnd(count);
    }
    GameEffects::setMatrices(*m_context, *m_shader);
    m_shader->setTexture("BASEMAP", m_texture->getTexture());
    m_shader->setTexture("BASEMAP1", m_maskImage->getTexture());
    m_shader->setFloat("ALPHA_FACTOR", m_context->getRenderState().alpha);
    // Empties the batch even if drawPasses() throws, so that the same vertices are not drawn again
    // by the next flush.
    struct Clear {
        MaskedImage& batch;
        ~Clear() { batch.clear(); }
    } cleared{*this};
    GameEffects::drawPasses(*m_shader, *primitive);
}

void MaskedImage::clear() {
    m_positions.clear();
    m_texCoords0.clear();
    m_texCoords1.clear();
    m_texture = nullptr;
    m_maskImage = nullptr;
}
