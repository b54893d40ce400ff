/*
 * Draws a texture, or part of it, as a four-corner quad queued in the context's render batcher.
 * The draw calls turn their input into corners and texture coordinates, drop culled quads except
 * in raw-corner mode, and pick a sprite shader with or without alpha. Corners run top left, top
 * right, bottom left, bottom right throughout, and texture coordinates and colours must follow the
 * same order. The image draws through the context it was created with, and draws nothing once that
 * is gone.
 */
#include "engine/gr/gles2/GL_Image.h"

#include <algorithm>

#include "engine/gr/Placement2D.h"
#include "engine/gr/RenderBatcher.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_Texture.h"

namespace gr::gles2 {

GL_Image::GL_Image(GL_Context* context, int width, int height, int mipLevels, const img::SurfaceFormat& format,
                   int usage, bool screenCapture)
    : m_context(context), m_width(width), m_height(height), m_capture(screenCapture) {
    m_texture = context->createTexture(width, height, mipLevels, format, usage);
}

GL_Image::~GL_Image() {
    // The batcher holds the image of its batch, so this is only ever true
    // while the batcher itself lets go of it; flushing then draws nothing.
    GL_Context* context = m_context.get();
    if (context && context->getRenderBatcher() && context->getRenderBatcher()->getImage() == this)
        context->getRenderBatcher()->flush();
}

// Tests run from cheap to costly, and the opaque shader is chosen for a texture with alpha only
// when the sampled region is known to be opaque. With stateAlpha false, a format without alpha
// gets the opaque shader whatever the render state's alpha is.
Shader* GL_Image::defaultShader(GL_Context& context, bool stateAlpha, const math::float2 texCoords[4],
                                const math::float4* colours, const math::float3 clip[4]) const {
    if (stateAlpha && context.getRenderState().alpha < 1.0f) return context.getSpriteAlphaShader();
    if (!m_texture->getFormat().hasAlpha()) return context.getSpriteShader();
    // Blending an opaque part of an image with alpha changes no pixel and
    // costs a software rasteriser much of its time: draw it without.
    if (context.getRenderState().alpha < 1.0f) return context.getSpriteAlphaShader();
    // Vertex alpha is on a 0 to 255 scale: 255 keeps the opaque path open, 254 at one corner
    // selects blending. The negated test sends NaN to blending too.
    if (colours)
        for (int i = 0; i < 4; ++i)
            if (!(colours[i].w >= 255.0f)) return context.getSpriteAlphaShader();
    const auto* texture = dynamic_cast<const GL_Texture*>(m_texture.get());
    // Without a GL_Texture to ask, or coordinates to bound, opacity is unknown, so blending is the
    // choice that suits either case.
    if (!texture || !texCoords) return context.getSpriteAlphaShader();
    // Bounds all four corners, since mirrored or rotated coordinates need not start at the
    // minimum: u values 0.75 and 0.25 give the range 0.25 to 0.75.
    float u0 = texCoords[0].x, u1 = u0, v0 = texCoords[0].y, v1 = v0;
    for (int i = 1; i < 4; ++i) {
        u0 = std::min(u0, texCoords[i].x);
        u1 = std::max(u1, texCoords[i].x);
        v0 = std::min(v0, texCoords[i].y);
        v1 = std::max(v1, texCoords[i].y);
    }
    const Rect& viewport = context.getViewport();
    const float perPixel = GL_Texture::texelsPerPixel(clip, texCoords, float(viewport.width()), float(viewport.height()),
                                                      texture->getWidth(), texture->getHeight());
    return texture->isOpaqueRegion(u0, v0, u1, v1, perPixel) ? context.getSpriteShader()
                                                              : context.getSpriteAlphaShader();
}

void GL_Image::drawRect(GL_Context& context, float x, float y, float width, float height,
                        const math::float2 texCoords[4]) {
    const Placement2D placement(context);
    if (!placement.isValid()) return;
    const Context::RenderState& s = placement.state();
    math::float3 corners[4];
    if (s.angle == 0.0f) {
        // Without rotation the pivot does not matter: only translation and scale.
        const float left = s.x + x, right = s.x + x + width, top = s.y + y, bottom = s.y + y + height;
        corners[0] = placement.toClip(left, top);
        corners[1] = placement.toClip(right, top);
        corners[2] = placement.toClip(left, bottom);
        corners[3] = placement.toClip(right, bottom);
        if (Placement2D::isCulledImage(corners, 4)) return;
    } else {
        // The offset within the rectangle is passed apart from its origin, so that each corner can
        // be placed with the rotation applied.
        corners[0] = placement.clip(x, y, 0, 0);
        corners[1] = placement.clip(x, y, width, 0);
        corners[2] = placement.clip(x, y, 0, height);
        corners[3] = placement.clip(x, y, width, height);
        if (Placement2D::isCulled(corners, 4)) return;
    }
    context.getRenderBatcher()->add(RenderBatcher::MODE_IMAGES, defaultShader(context, true, texCoords, nullptr, corners),
                                    corners, texCoords, nullptr, this);
}

void GL_Image::drawRegion(Context*, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight, float width,
                          float height) {
    GL_Context* context = m_context.get();
    if (!context) return;
    const float tw = float(m_texture->getWidth()), th = float(m_texture->getHeight());
    // Texel positions become fractions of the texture's size. In a 256 x 128 texture, a 64 x 64
    // region at (64, 0) spans u 0.25 to 0.5 and v 0 to 0.5.
    const float uLeft = float(srcX) / tw, vTop = float(srcY) / th;
    const float uRight = float(srcX + srcWidth) / tw, vBottom = float(srcY + srcHeight) / th;
    const math::float2 texCoords[4] = {{uLeft, vTop}, {uRight, vTop}, {uLeft, vBottom}, {uRight, vBottom}};
    drawRect(*context, x, y, width, height, texCoords);
}

void GL_Image::draw(Context*, float x, float y, float width, float height, const math::float2 texCoords[4]) {
    GL_Context* context = m_context.get();
    if (!context) return;
    // Raw corners go to the batcher as given, with z 0: no placement, scale or rotation is applied
    // and no culling is done, so the caller's values must already be what the shader expects.
    if (context->getRenderState().rawCorners) {
        const math::float3 corners[4] = {
            {x, y, 0}, {x + width, y, 0}, {x, y + height, 0}, {x + width, y + height, 0}};
        context->getRenderBatcher()->add(RenderBatcher::MODE_IMAGES,
                                         defaultShader(*context, true, texCoords, nullptr, corners), corners, texCoords,
                                         nullptr, this);
        return;
    }
    drawRect(*context, x, y, width, height, texCoords);
}

void GL_Image::drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                        Shader* shader) {
    drawQuad(context, corners, texCoords, nullptr, shader);
}

void GL_Image::drawQuad(Context*, const math::float3 corners[4], const math::float2 texCoords[4],
                        const math::float4* colours, Shader* shader) {
    GL_Context* context = m_context.get();
    if (!context) return;
    const Rect& viewport = context->getViewport();
    const float vw = float(viewport.width()), vh = float(viewport.height());
    // An empty viewport shows nothing and would make the divisions below divide by zero.
    if (!(vw > 0 && vh > 0)) return;
    math::float3 clip[4];
    // Maps viewport pixels, y down, to clip space, y up; z passes through unchanged. In an 800 x
    // 600 viewport, (400, 150) becomes (0, 0.5).
    for (int i = 0; i < 4; ++i)
        clip[i] = math::float3(corners[i].x * 2.0f / vw - 1.0f, corners[i].y * -2.0f / vh + 1.0f, corners[i].z);
    if (Placement2D::isCulled(clip, 4)) return;
    // A shader given by the caller wins over the default choice, which here also looks at the
    // vertex colours.
    context->getRenderBatcher()->add(RenderBatcher::MODE_IMAGES, shader ? shader : defaultShader(*context, false, texCoords, colours, clip),
                                     clip, texCoords, colours, this);
}

}  // namespace gr::gles2
