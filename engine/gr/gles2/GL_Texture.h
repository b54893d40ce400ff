#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/gr/Texture.h"
#include "engine/gr/gles2/ShadowingSurfaceData.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/WeakPtr.h"
#include "engine/math/float2.h"
#include "engine/math/float3.h"

namespace gr::gles2 {

class GL_Context;

// One OpenGL ES 2 2D texture, with a framebuffer and a 16-bit depth
// renderbuffer when its usage makes it a render target (usage & 0x18).
//
// Uploads in another pixel format than the texture's are converted to the
// texture's format on the CPU first (block formats decoded), so the bytes GL
// receives always mean what the texture says. PVRTC is uploaded compressed
// only where the device names GL_IMG_texture_compression_pvrtc, ETC1 where
// it names GL_OES_compressed_ETC1_RGB8_texture; the context turns other
// requests for them into plain formats. The mip level count is cut to the
// full chain of the size.
class GL_Texture : public Texture {
public:
    GL_Texture(GL_Context* context, int width, int height, int mipLevels, const img::SurfaceFormat& format,
               int usage);
    ~GL_Texture() override;

    // Only LOCK_READ: other flags throw lang::Exception
    // "Only LOCK_READ is supported when locking texture".
    void lock(int flags) override;
    void unlock() override;
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    img::SurfaceFormat getFormat() const override { return m_format; }
    uint32_t getDeviceHandle() const override { return m_texture; }
    void setSurfaceData(int x, int y, const void* pixels, int pitch, int mipLevel, int width, int height,
                        const img::SurfaceFormat& pixelFormat) override;
    // Throws lang::Exception "Texture readback is not supported by OpenGL ES".
    void readPixels(int x, int y) override;
    const std::string& getName() const override { return m_name; }
    void setName(const std::string& name) override { m_name = name; }

    // (Re)creates the GL objects; throws gr::GraphicsException for a size
    // above the device's maximum, an unsupported format, or mip levels on a
    // non-power-of-two size without GL_OES_texture_npot.
    void create(int width, int height, int mipLevels, const img::SurfaceFormat& format, int usage);
    // Deletes the GL objects; the texture lives on without them.
    void release();
    // create() with the creation parameters, then the shadow copies again.
    void restore();

    GLuint getFramebuffer() const { return m_framebuffer; }
    GLuint getDepthRenderbuffer() const { return m_depthRenderbuffer; }
    int getMipLevels() const { return m_mipLevels; }
    int getUsage() const { return m_usage; }
    bool isRenderTarget() const { return (m_usage & USAGE_RENDER_TARGET) != 0; }
    GLint getMinFilter() const { return m_minFilter; }
    GLint getWrap() const { return m_wrap; }
    const std::vector<lang::Ptr<ShadowingSurfaceData>>& getShadowCopies() const { return m_shadows; }
    // True when every texel a draw of the texture rectangle (u0, v0)-(u1, v1)
    // can sample, its filtering neighbours included, is known to be fully
    // opaque, so blending it changes nothing. texelsPerPixel is the most
    // top-level texels one screen pixel of the draw steps over (see
    // texelsPerPixel below; infinite when unknown): it bounds the mip level
    // the sampler reads, and with it the margin of neighbours that level
    // brings in. Known only for byte RGBA textures filled by setSurfaceData,
    // from the texels of the top level (lower levels are taken to be made
    // from it; one uploaded with a texel not opaque ends the knowledge of
    // every lower level); false whenever in doubt.
    bool isOpaqueRegion(float u0, float v0, float u1, float v1,
                        float texelsPerPixel = std::numeric_limits<float>::infinity()) const;
    // The deepest mip level a draw of texelsPerPixel can sample, with room
    // for the rasteriser's rounding of its level of detail.
    int sampledLevel(float texelsPerPixel) const;
    // The level of detail of a quad strip: the most top-level texels (of a
    // texture of width x height) a step of one pixel covers, along x or y,
    // over both triangles (0, 1, 2) and (3, 2, 1); clip corners in a
    // viewport of viewportWidth x viewportHeight pixels. Infinite for a
    // degenerate quad or a number that is not finite.
    static float texelsPerPixel(const math::float3 clip[4], const math::float2 texCoords[4], float viewportWidth,
                                float viewportHeight, int width, int height);

    // Levels below level 0 of a width x height texture: halvings of the
    // larger side down to 1 (8 for 256 x 256; 0 for empty sizes).
    static int fullChainLength(int width, int height);
    // The GL format and type of a pixel format; false when it has none here.
    static bool glFormatOf(const img::SurfaceFormat& format, GLenum& glFormat, GLenum& glType);

private:
    lang::WeakPtr<GL_Context> m_context;
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
    GLuint m_depthRenderbuffer = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    img::SurfaceFormat m_format;
    std::string m_name;
    int32_t m_lockFlags = 0;
    std::vector<uint8_t> m_lockBuffer;
    int32_t m_mipLevels = 0;
    int32_t m_usage = 0;
    GLint m_minFilter = 0;
    GLint m_wrap = GL_REPEAT;
    std::vector<lang::Ptr<ShadowingSurfaceData>> m_shadows;
    // One bit per texel of the top level, set where its alpha is 255; rows
    // of m_opaqueWords words. Empty when nothing is known.
    std::vector<uint64_t> m_opaqueBits;
    int32_t m_opaqueWords = 0;
    // A level below the top was uploaded with a texel that is not opaque.
    bool m_lowerLevelsTransparent = false;
    void noteOpaqueTexels(int x, int y, int width, int height, const uint8_t* rgba, int64_t pitch);
    bool m_restoring = false;
};

}  // namespace gr::gles2
