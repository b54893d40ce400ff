#pragma once

#include "engine/gr/Image.h"
#include "engine/gr/recording/RecordingTexture.h"
#include "engine/lang/Ptr.h"

namespace gr {

class RecordingContext;

// An image of the recording context. Its drawing operations record into the
// context they are given ("drawRegion", "draw", "drawQuad"; subject = the
// texture's name, shader = the named shader's name or "" for the default;
// values = the arguments: rectangles, or the four corners then the four
// texture coordinates, then colours when given).
class RecordingImage : public Image {
public:
    RecordingImage(RecordingContext* context, int width, int height, int mipLevels,
                   const img::SurfaceFormat& format, int usage, bool screenCapture);

    void drawRegion(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight, float width,
                    float height) override;
    void draw(Context* context, float x, float y, float width, float height, const math::float2 texCoords[4]) override;
    void drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                  Shader* shader) override;
    void drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                  const math::float4* colours, Shader* shader) override;
    void setSurfaceData(int x, int y, const void* pixels, int pitch, int mipLevel, int width, int height,
                        const img::SurfaceFormat& pixelFormat) override;
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    bool isScreenCapture() const override { return m_screenCapture; }
    img::SurfaceFormat getFormat() const override { return m_texture->getFormat(); }
    void readPixels(int x, int y) override { m_texture->readPixels(x, y); }
    Texture* getTexture() const override { return m_texture.get(); }
    void lock(int flags) override { m_texture->lock(flags); }
    void unlock() override { m_texture->unlock(); }

private:
    lang::Ptr<RecordingTexture> m_texture;
    int m_width, m_height;
    bool m_screenCapture;
};

}  // namespace gr
