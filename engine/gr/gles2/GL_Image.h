#pragma once

#include "engine/gr/Image.h"
#include "engine/gr/Texture.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/WeakPtr.h"

namespace gr::gles2 {

class GL_Context;

// A drawable image over one texture of its context. Every drawing
// operation hands one image quad to the context's batcher, with
// "2d-sprite-alpha" when the texture has alpha (or, for drawRegion and
// draw, the render state's alpha is below 1) and "2d-sprite" otherwise,
// unless drawQuad is given an effect. The context argument of the drawing
// operations is not used: an image draws through the context that made it.
class GL_Image : public Image {
public:
    GL_Image(GL_Context* context, int width, int height, int mipLevels, const img::SurfaceFormat& format,
             int usage, bool screenCapture);
    ~GL_Image() override;

    void lock(int flags) override { m_texture->lock(flags); }
    void unlock() override { m_texture->unlock(); }
    void drawRegion(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                    float width, float height) override;
    void draw(Context* context, float x, float y, float width, float height,
              const math::float2 texCoords[4]) override;
    void drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                  Shader* shader) override;
    void drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                  const math::float4* colours, Shader* shader) override;
    void setSurfaceData(int x, int y, const void* pixels, int pitch, int mipLevel, int width, int height,
                        const img::SurfaceFormat& pixelFormat) override {
        m_texture->setSurfaceData(x, y, pixels, pitch, mipLevel, width, height, pixelFormat);
    }
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    bool isScreenCapture() const override { return m_capture; }
    img::SurfaceFormat getFormat() const override { return m_texture->getFormat(); }
    void readPixels(int x, int y) override { m_texture->readPixels(x, y); }
    Texture* getTexture() const override { return m_texture.get(); }

private:
    // Places the rectangle by the render state and adds it; texCoords in
    // corner order (left, top), (right, top), (left, bottom), (right, bottom).
    void drawRect(GL_Context& context, float x, float y, float width, float height, const math::float2 texCoords[4]);
    // The effect of an image quad without one of its own: unblended where
    // the texels it samples at its size on screen (clip corners) are opaque.
    Shader* defaultShader(GL_Context& context, bool stateAlpha, const math::float2 texCoords[4],
                          const math::float4* colours, const math::float3 clip[4]) const;

    lang::WeakPtr<GL_Context> m_context;
    lang::Ptr<Texture> m_texture;
    int32_t m_width;
    int32_t m_height;
    bool m_capture;
};

}  // namespace gr::gles2
