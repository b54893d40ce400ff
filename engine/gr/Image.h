#pragma once

#include "engine/gr/ContextObject.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/math/float2.h"
#include "engine/math/float3.h"
#include "engine/math/float4.h"

namespace gr {

class Context;
class Shader;
class Texture;

// A drawable picture over a texture: sprites, fonts and screenshots. Every
// drawing operation hands one quad to the context's batcher.
class Image : public ContextObject {
public:
    Image() : ContextObject(KIND_IMAGE) {}

    // The texels (srcX, srcY, srcWidth, srcHeight) into (x, y, width, height),
    // placed by the context's render state.
    virtual void drawRegion(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                            float width, float height) = 0;
    // The region given by four texture coordinates into (x, y, width, height).
    virtual void draw(Context* context, float x, float y, float width, float height,
                      const math::float2 texCoords[4]) = 0;
    // Four pixel corners (0 and 3 opposite) with their texture coordinates;
    // a null shader takes the image's default sprite effect.
    virtual void drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                          Shader* shader) = 0;
    // As above, with per-corner colours (r, g, b, a in 0..255) or null for none.
    virtual void drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                          const math::float4* colours, Shader* shader) = 0;
    virtual void setSurfaceData(int x, int y, const void* pixels, int pitch, int mipLevel, int width, int height,
                                const img::SurfaceFormat& pixelFormat) = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // True for an image the context made as a screen-capture target.
    virtual bool isScreenCapture() const = 0;
    virtual img::SurfaceFormat getFormat() const = 0;
    virtual void readPixels(int x, int y) = 0;
    virtual Texture* getTexture() const { return nullptr; }
};

}  // namespace gr
