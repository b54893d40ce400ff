/*
 * Creates GL textures and render targets, uploads pixels into them and tracks which texels are
 * fully opaque. create() validates the request, allocates storage and sets filter and wrap;
 * setSurfaceData() converts pixels to the byte order GL expects, uploads them and notes their
 * alpha. From those notes isOpaqueRegion() tells whether a textured area can show anything behind
 * it, answering false whenever it cannot prove otherwise. With shadowing on, uploads are also kept
 * in memory, and restore() replays them after making the texture again.
 */
#include "engine/gr/gles2/GL_Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/GLExtensions.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/gr/gles2/gl.h"
#include "engine/lang/Exception.h"

namespace gr::gles2 {

namespace {

using img::SurfaceFormat;

bool isPowerOfTwo(int n) {
    // A power of two has a single bit set, so 64 & 63 is 0 while 48 & 47 is 32. Zero is refused,
    // which makes an empty texture count as non-power-of-two.
    return n > 0 && (n & (n - 1)) == 0;
}

bool isPVRTC(const SurfaceFormat& f) {
    // Relies on the PVRTC formats being neighbours in the enum; a format inserted between them
    // would count as PVRTC.
    return f.getType() >= SurfaceFormat::RGB_PVRTC_GL_2BPP && f.getType() <= SurfaceFormat::RGBA_PVRTC_GL_4BPP;
}

// Whether the device takes the block format as it is.
bool deviceTakes(const SurfaceFormat& f) {
    if (isPVRTC(f)) return hasExtension("GL_IMG_texture_compression_pvrtc");
    if (f.getType() == SurfaceFormat::ETC1_RGB_4BPP) return hasExtension("GL_OES_compressed_ETC1_RGB8_texture");
    return true;
}

// The layout of the bytes GL receives for a texture format: GL_RGB and
// GL_RGBA take red first, which is B8G8R8 and A8B8G8R8 here.
SurfaceFormat uploadLayout(const SurfaceFormat& f) {
    switch (f.getType()) {
        case SurfaceFormat::R8G8B8: return SurfaceFormat::B8G8R8;
        case SurfaceFormat::A8R8G8B8: return SurfaceFormat::A8B8G8R8;
        default: return f;
    }
}

[[noreturn]] void unsupported(const SurfaceFormat& f) {
    throw GraphicsException(lang::Format("Unsupported texture format: {0}", f.toString()));
}

std::string str(int64_t v) {
    return std::to_string(v);
}

// Binds texture 0 on the active unit when the cache holds another.
void unbindActive() {
    // create() and setSurfaceData() work on unit 0 and finish here, so both leave unit 0 active
    // and empty. A texture bound there earlier has to be bound again before drawing.
    if (GL_StateCache::boundTexture(GL_StateCache::activeUnit()) != 0) GL_StateCache::bindTexture(GLuint(0));
}

}  // namespace

bool GL_Texture::glFormatOf(const SurfaceFormat& format, GLenum& glFormat, GLenum& glType) {
    // Block formats set the type to 0 below, because glCompressedTexImage2D takes none. The two
    // byte orders of each 24-bit and 32-bit format share one GL format; uploadLayout() settles
    // which order is sent.
    glType = GL_UNSIGNED_BYTE;
    switch (format.getType()) {
        case SurfaceFormat::R8G8B8:
        case SurfaceFormat::B8G8R8: glFormat = GL_RGB; return true;
        case SurfaceFormat::A8R8G8B8:
        case SurfaceFormat::A8B8G8R8: glFormat = GL_RGBA; return true;
        case SurfaceFormat::R5G6B5: glFormat = GL_RGB; glType = GL_UNSIGNED_SHORT_5_6_5; return true;
        case SurfaceFormat::L8: glFormat = GL_LUMINANCE; return true;
        case SurfaceFormat::A8L8: glFormat = GL_LUMINANCE_ALPHA; return true;
        case SurfaceFormat::R4G4B4A4: glFormat = GL_RGBA; glType = GL_UNSIGNED_SHORT_4_4_4_4; return true;
        case SurfaceFormat::R5G5B5A1: glFormat = GL_RGBA; glType = GL_UNSIGNED_SHORT_5_5_5_1; return true;
        case SurfaceFormat::A8: glFormat = GL_ALPHA; return true;
        case SurfaceFormat::RGB_PVRTC_GL_2BPP: glFormat = GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG; glType = 0; return true;
        case SurfaceFormat::RGBA_PVRTC_GL_2BPP: glFormat = GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG; glType = 0; return true;
        case SurfaceFormat::RGB_PVRTC_GL_4BPP: glFormat = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG; glType = 0; return true;
        case SurfaceFormat::RGBA_PVRTC_GL_4BPP: glFormat = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG; glType = 0; return true;
        case SurfaceFormat::ETC1_RGB_4BPP: glFormat = GL_ETC1_RGB8_OES; glType = 0; return true;
        default: return false;
    }
}

int GL_Texture::fullChainLength(int width, int height) {
    // Counts the levels below the top one, following the larger side: 256 x 64 gives 8, 5 x 3
    // gives 2 (5, 2, 1), and 1 x 1 gives 0. Levels therefore run from 0 to this number inclusive.
    int size = std::max(width, height), levels = 0;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

GL_Texture::GL_Texture(GL_Context* context, int width, int height, int mipLevels, const SurfaceFormat& format,
                       int usage)
    : m_context(context) {
    create(width, height, mipLevels, format, usage);
}

GL_Texture::~GL_Texture() {
    if (GL_Context* context = m_context.get()) context->forgetTexture(this);
    release();
}

void GL_Texture::lock(int flags) {
    // Locking only notes the flag; no pixels are fetched from GL.
    if (flags != LOCK_READ) throw lang::Exception(lang::Format("Only LOCK_READ is supported when locking texture"));
    m_lockFlags = LOCK_READ;
}

void GL_Texture::unlock() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(m_lockBuffer);
    m_lockFlags = 0;
}

void GL_Texture::readPixels(int, int) {
    throw lang::Exception(lang::Format("Texture readback is not supported by OpenGL ES"));
}

void GL_Texture::create(int width, int height, int mipLevels, const SurfaceFormat& format, int usage) {
    // The old GL objects go first, even if a check below then throws. After such a failure the
    // texture has no device object and setSurfaceData() refuses to work.
    release();
    if (width < 0 || height < 0)
        throw GraphicsException(lang::Format("Texture size {0}x{1} is not valid", str(width), str(height)));
    const int maxSize = getMaxTextureSize();
    if (width > maxSize || height > maxSize)
        throw GraphicsException(lang::Format("Texture is too large: {0}x{1}, maximum supported size: {2}x{3}",
                                             str(width), str(height), str(maxSize), str(maxSize)));
    GLenum glFormat = 0, glType = 0;
    if (!glFormatOf(format, glFormat, glType) || !deviceTakes(format)) unsupported(format);
    // More levels than the size has would address sizes below 1 x 1.
    mipLevels = std::clamp(mipLevels, 0, fullChainLength(width, height));
    const bool npot = !isPowerOfTwo(width) || !isPowerOfTwo(height);
    const bool npotSupported = hasExtension("GL_OES_texture_npot");
    if (npot && !npotSupported && mipLevels > 0)
        throw GraphicsException(lang::Format("Mipmapping is not supported with non power-of-two textures"));

    m_width = width;
    m_height = height;
    m_format = format;
    m_mipLevels = mipLevels;
    m_usage = usage;
    // The new texels are undefined until uploaded.
    m_opaqueBits.clear();
    m_opaqueWords = 0;
    m_lowerLevelsTransparent = false;

    gl::GenTextures(1, &m_texture);
    GL_StateCache::bindTexture(0, m_texture);
    // A mipmapping filter on an incomplete chain makes the texture incomplete in ES 2, and it
    // samples as black. So 256 x 256 uses mipmaps only with all 8 lower levels; with 3 it falls
    // back to plain linear filtering.
    m_minFilter = mipLevels == fullChainLength(width, height) ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_minFilter);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_wrap = GL_REPEAT;
    // Core ES 2 allows non-power-of-two textures only with clamping and without mipmaps; the
    // extension lifts both limits.
    if (npot && !npotSupported) m_wrap = GL_CLAMP_TO_EDGE;
    // Storage is reserved level by level, and max() keeps the short side at 1: level 7 of 256 x 64
    // is 2 x 1. Block formats are left out, as their levels are defined by the upload itself.
    if (!format.isCompressed()) {
        for (int level = 0; level <= mipLevels; ++level)
            gl::TexImage2D(GL_TEXTURE_2D, level, GLint(glFormat), std::max(1, width >> level),
                           std::max(1, height >> level), 0, glFormat, glType, nullptr);
    }
    if (isRenderTarget()) {
        GLint previous = 0;
        // The framebuffer binding is not part of the state cache, so it has to be asked from GL.
        gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        gl::GenFramebuffers(1, &m_framebuffer);
        gl::BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        gl::GenRenderbuffers(1, &m_depthRenderbuffer);
        gl::BindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
        m_wrap = GL_CLAMP_TO_EDGE;
        const GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            // glClear leaves the depth buffer untouched while depth writes are off, so they are
            // turned on first. They are off afterwards, and the clear colour is changed too; both
            // go through the cache, so later setters see the true values.
            GL_StateCache::setDepthMask(true);
            GL_StateCache::setClearColor(1, 0, 1, 0);
            gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            GL_StateCache::setDepthMask(false);
        }
        gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
        // The framebuffer bound before stays bound: a target being drawn into keeps its drawing.
        gl::BindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            // When create() was called by the constructor, throwing means that the destructor
            // never runs, so the GL objects must be freed here.
            release();
            throw GraphicsException(lang::Format("Render target {0}x{1} of format {2} cannot be drawn into",
                                                 str(width), str(height), format.toString()));
        }
    }
    // Set last because the render-target branch may have changed m_wrap to clamping.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_wrap);
    unbindActive();
}

void GL_Texture::setSurfaceData(int x, int y, const void* pixels, int pitch, int mipLevel, int width, int height,
                                const SurfaceFormat& pixelFormat) {
    if (!m_texture) throw GraphicsException(lang::Format("Texture {0} has no device object", m_name));
    if (mipLevel < 0 || mipLevel > m_mipLevels)
        throw GraphicsException(lang::Format("Texture {0} has no mip level {1}", m_name, str(mipLevel)));
    const int levelWidth = std::max(1, m_width >> mipLevel), levelHeight = std::max(1, m_height >> mipLevel);
    // The sum is made in 64 bits, so a huge width cannot overflow and slip past the limit. On a
    // 256-wide texture, level 2 is 64 wide: x 32 with width 32 fits, width 33 throws.
    if (width < 0 || height < 0 || x < 0 || y < 0 || int64_t(x) + width > levelWidth ||
        int64_t(y) + height > levelHeight)
        throw GraphicsException(lang::Format("Surface {0} at {1} lies outside mip level {2} of texture {3}",
                                             str(width) + "x" + str(height), str(x) + "," + str(y),
                                             str(mipLevel), m_name));
    // Null pixels upload nothing, but only after the arguments have passed the checks above.
    if (!pixels) return;
    GL_Context* context = m_context.get();
    // During restore() the data comes from m_shadows itself; adding to that vector while it is
    // being walked would invalidate the loop and double the list.
    if (context && context->textureShadowing() && !m_restoring) {
        lang::Ptr<ShadowingSurfaceData> copy(new ShadowingSurfaceData());
        copy->x = x;
        copy->y = y;
        copy->pitch = pitch;
        copy->mipLevel = mipLevel;
        copy->width = width;
        copy->height = height;
        copy->format = int32_t(pixelFormat.getType());
        const auto* bytes = static_cast<const uint8_t*>(pixels);
        copy->pixels.assign(bytes, bytes + pixelFormat.getMemoryUsage(width, height));
        m_shadows.push_back(copy);
    }

    GLenum glFormat = 0, glType = 0;
    if (!glFormatOf(m_format, glFormat, glType)) unsupported(m_format);
    const SurfaceFormat layout = uploadLayout(m_format);
    std::vector<uint8_t> converted;
    const void* data = pixels;
    // An A8R8G8B8 texture takes A8B8G8R8 bytes, so A8R8G8B8 pixels are reordered even though they
    // match the texture's nominal format, while A8B8G8R8 pixels go through unchanged.
    if (pixelFormat != layout) {
        // The pixels are turned into the texture's own layout first; a block
        // format texture takes only its own blocks.
        if (m_format.isCompressed() || pixelFormat.getType() == SurfaceFormat::UNKNOWN ||
            pixelFormat.getType() >= SurfaceFormat::SURFACE_LAST)
            throw GraphicsException(lang::Format("Cannot upload {0} pixels into the {1} texture {2}",
                                                 pixelFormat.toString(), m_format.toString(), m_name));
        converted.resize(size_t(layout.getMemoryUsage(width, height)));
        const int64_t tight = pixelFormat.getMemoryUsage(width, 1);
        // A pitch shorter than one row cannot be right and is replaced by the tight row size: 64
        // pixels of four bytes need 256, so a pitch of 0 becomes 256 while 300 is kept. The
        // converted rows are written without padding.
        const int sourcePitch = pixelFormat.isCompressed() || pitch < tight ? int(tight) : pitch;
        layout.copyRect(converted.data(), int(layout.getMemoryUsage(width, 1)), SurfaceFormat(), nullptr,
                        pixelFormat, pixels, sourcePitch, SurfaceFormat(), nullptr, width, height);
        data = converted.data();
    }

    // Alpha is known to be the fourth byte only in this layout. Render targets are left out
    // because drawing changes their texels without passing through here.
    const bool bytesRGBA = !m_format.isCompressed() && glFormat == GL_RGBA && glType == GL_UNSIGNED_BYTE && !isRenderTarget();
    const int64_t tight = int64_t(width) * 4;
    const int64_t rowPitch = data == pixels && pitch >= tight ? pitch : tight;
    if (mipLevel == 0) {
        if (bytesRGBA) {
            noteOpaqueTexels(x, y, width, height, static_cast<const uint8_t*>(data), rowPitch);
        } else {
            // Alpha in the other layouts is not examined; an empty bit map makes isOpaqueRegion()
            // answer false.
            m_opaqueBits.clear();
        }
    } else if (!m_lowerLevelsTransparent) {
        bool opaque = bytesRGBA;
        const auto* rgba = static_cast<const uint8_t*>(data);
        for (int ty = 0; ty < height && opaque; ++ty)
            for (int tx = 0; tx < width; ++tx)
                if (rgba[int64_t(ty) * rowPitch + int64_t(tx) * 4 + 3] != 0xFF) {
                    opaque = false;
                    break;
                }
        m_lowerLevelsTransparent = !opaque;
    }

    GL_StateCache::bindTexture(0, m_texture);
    if (m_format.isCompressed()) {
        gl::CompressedTexImage2D(GL_TEXTURE_2D, mipLevel, glFormat, width, height, 0,
                                 GLsizei(m_format.getMemoryUsage(width, height)), data);
    } else {
        // GL assumes rows aligned to 4 bytes by default. Three RGB pixels take 9 bytes, and with
        // that default GL would look for the next row at byte 12.
        gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, glFormat, glType, data);
    }
    gl::Flush();
    unbindActive();
}

void GL_Texture::noteOpaqueTexels(int x, int y, int width, int height, const uint8_t* rgba, int64_t pitch) {
    // One bit per top-level texel, each row rounded up to whole 64-bit words: a width of 100 takes
    // 2 words.
    const int words = (m_width + 63) / 64;
    if (m_opaqueWords != words || m_opaqueBits.size() != size_t(words) * size_t(m_height)) {
        m_opaqueWords = words;
        // All bits start at 0, so texels not uploaded yet count as not opaque. Later partial
        // uploads change only the bits in their own rectangle.
        m_opaqueBits.assign(size_t(words) * size_t(m_height), 0);
    }
    for (int ty = 0; ty < height; ++ty) {
        const uint8_t* row = rgba + int64_t(ty) * pitch;
        uint64_t* bits = &m_opaqueBits[size_t(y + ty) * size_t(words)];
        for (int tx = 0; tx < width; ++tx) {
            const int i = x + tx;
            const uint64_t bit = uint64_t(1) << (i & 63);
            // Texel 70 is bit 6 of word 1. The bit is also cleared for lower alpha, since the
            // upload may overwrite a texel that was opaque before.
            if (row[tx * 4 + 3] == 0xFF) bits[i >> 6] |= bit;
            else bits[i >> 6] &= ~bit;
        }
    }
}

int GL_Texture::sampledLevel(float texelsPerPixel) const {
    // Without a mipmapping filter only the top level is read.
    if (m_mipLevels <= 0 || m_minFilter == GL_LINEAR || m_minFilter == GL_NEAREST) return 0;
    // Up to a level of detail of 1/2 the nearest level is the top; a little
    // more than that stays level 0, past it one level more than asked.
    if (texelsPerPixel <= 1.25f) return 0;
    // Written as a negated comparison so that NaN as well as infinity, which texelsPerPixel()
    // returns for "unknown", selects the smallest level, the one with the widest margin.
    if (!(texelsPerPixel < 1.0e30f)) return m_mipLevels;
    // At 2 texels per pixel log2 is 1 and the result is 2; at 3 it rounds up from about 1.58 to 2
    // and gives 3. Overestimating only widens the area that must be opaque.
    return std::min(m_mipLevels, int(std::ceil(std::log2(texelsPerPixel))) + 1);
}

float GL_Texture::texelsPerPixel(const math::float3 clip[4], const math::float2 texCoords[4], float viewportWidth,
                                 float viewportHeight, int width, int height) {
    constexpr float unknown = std::numeric_limits<float>::infinity();
    // Clip coordinates span 2 units across the viewport, so half its size converts them to pixels.
    const float sx = viewportWidth * 0.5f, sy = viewportHeight * 0.5f, tw = float(width), th = float(height);
    // The quad's corners come in strip order, and its two triangles share the edge from 1 to 2.
    // Each is measured by itself, as the mapping may differ between them.
    const int triangles[2][3] = {{0, 1, 2}, {3, 2, 1}};
    float most = 0;
    for (const auto& t : triangles) {
        const float ax = (clip[t[1]].x - clip[t[0]].x) * sx, ay = (clip[t[1]].y - clip[t[0]].y) * sy;
        const float bx = (clip[t[2]].x - clip[t[0]].x) * sx, by = (clip[t[2]].y - clip[t[0]].y) * sy;
        const float au = (texCoords[t[1]].x - texCoords[t[0]].x) * tw, av = (texCoords[t[1]].y - texCoords[t[0]].y) * th;
        const float bu = (texCoords[t[2]].x - texCoords[t[0]].x) * tw, bv = (texCoords[t[2]].y - texCoords[t[0]].y) * th;
        const float det = ax * by - ay * bx;
        // The determinant is twice the triangle's signed area in pixels. Near zero the division
        // would blow up, so the scale is reported as unknown; the negated test catches NaN too.
        if (!(std::fabs(det) > 1.0e-6f)) return unknown;
        // The texel steps of one pixel: (texel edges) times the inverse of (pixel edges).
        const float dudx = (au * by - bu * ay) / det, dudy = (bu * ax - au * bx) / det;
        const float dvdx = (av * by - bv * ay) / det, dvdy = (bv * ax - av * bx) / det;
        // Keeps the longest texel step over both screen directions and both triangles. A 256-texel
        // texture drawn upright over 100 x 100 pixels gives 2.56.
        most = std::max({most, std::hypot(dudx, dvdx), std::hypot(dudy, dvdy)});
    }
    return std::isfinite(most) ? most : unknown;
}

namespace {

// Whether bits first..last of a row of words are all set.
bool allSet(const uint64_t* row, int first, int last) {
    // For bits 70 to 130 the words are 1 and 2: the first mask keeps bits 6 to 63, the second bits
    // 0 to 2. If both ends share a word, both masks apply to it. The shifts stay within 0 to 63,
    // as a shift by 64 would be undefined.
    const int w0 = first >> 6, w1 = last >> 6;
    for (int w = w0; w <= w1; ++w) {
        uint64_t mask = ~uint64_t(0);
        if (w == w0) mask &= ~uint64_t(0) << (first & 63);
        if (w == w1) mask &= ~uint64_t(0) >> (63 - (last & 63));
        if ((row[w] & mask) != mask) return false;
    }
    return true;
}

}  // namespace

bool GL_Texture::isOpaqueRegion(float u0, float v0, float u1, float v1, float texelsPerPixel) const {
    if (m_opaqueBits.empty() || m_width <= 0 || m_height <= 0) return false;
    // A mirrored sprite passes its coordinates in reverse; the order does not matter for which
    // texels are read.
    if (u1 < u0) std::swap(u0, u1);
    if (v1 < v0) std::swap(v0, v1);
    // Outside [0, 1] the sampler wraps or clamps: not worth following.
    if (!(u0 >= 0.0f && v0 >= 0.0f && u1 <= 1.0f && v1 <= 1.0f)) return false;
    const int level = sampledLevel(texelsPerPixel);
    if (level > 0 && m_lowerLevelsTransparent) return false;
    // Linear filtering reads one texel past each edge; a texel of mip level
    // k stands for an aligned square of 2^k top-level ones.
    const int margin = level <= 0 ? 1 : (level >= 16 ? 1 << 17 : 2 << level);
    const float l = std::floor(u0 * float(m_width)) - float(margin), t = std::floor(v0 * float(m_height)) - float(margin);
    // ceil() gives the texel after the last one covered, hence margin - 1. With a width of 64, u
    // from 0.25 to 0.5 covers texels 16 to 31, and the margin of 1 widens that to 15 to 32.
    const float r = std::ceil(u1 * float(m_width)) + float(margin - 1), b = std::ceil(v1 * float(m_height)) + float(margin - 1);
    // The texels [first, last] of a row or column of size texels are read as
    // up to two spans inside it: past an edge a repeating sampler reads the
    // far side, a clamping one the edge texel. Mirrored repeat is not followed.
    struct Span {
        int first, last;
    };
    auto spans = [this](float first, float last, int size, Span out[2]) -> int {
        if (first >= 0 && last <= float(size - 1)) {
            out[0] = {int(first), int(last)};
            return 1;
        }
        if (m_wrap == GL_CLAMP_TO_EDGE) {
            out[0] = {int(std::max(0.0f, first)), int(std::min(float(size - 1), last))};
            return 1;
        }
        if (m_wrap != GL_REPEAT) return 0;
        // Once the range is as long as the texture, every texel is read. Testing this while still
        // in floats also keeps the conversions below to modest values.
        if (last - first + 1 >= float(size)) {
            out[0] = {0, size - 1};
            return 1;
        }
        const int lo = int(first), hi = int(last);
        // The remainder of a negative number is negative in C++, so size is added before the
        // second one. With size 64, texels -1 to 10 become 63 and 10; as 63 is greater, the range
        // splits into 63 to 63 and 0 to 10.
        const int a = ((lo % size) + size) % size, z = ((hi % size) + size) % size;
        if (a <= z) {
            out[0] = {a, z};
            return 1;
        }
        out[0] = {a, size - 1};
        out[1] = {0, z};
        return 2;
    };
    Span columns[2], rows[2];
    const int nc = spans(l, r, m_width, columns), nr = spans(t, b, m_height, rows);
    // No spans means a wrap mode that is not followed, so nothing can be proved.
    if (nc == 0 || nr == 0) return false;
    for (int y = 0; y < nr; ++y)
        for (int row = rows[y].first; row <= rows[y].last; ++row)
            for (int x = 0; x < nc; ++x)
                if (!allSet(&m_opaqueBits[size_t(row) * size_t(m_opaqueWords)], columns[x].first, columns[x].last))
                    return false;
    return true;
}

// Runs from the destructor, at the start of create() and after a failed render target. Each id is
// set to 0 once deleted, so repeated calls and partly built textures are handled.
void GL_Texture::release() {
    if (m_texture) {
        // GL unbinds a deleted texture from every unit itself; the cache follows.
        gl::DeleteTextures(1, &m_texture);
        GL_StateCache::forgetTexture(m_texture);
        m_texture = 0;
    }
    if (m_depthRenderbuffer) {
        gl::DeleteRenderbuffers(1, &m_depthRenderbuffer);
        m_depthRenderbuffer = 0;
    }
    if (m_framebuffer) {
        gl::DeleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
    }
}

void GL_Texture::restore() {
    // Brings back size, format and default filter and wrap, but no texels; without recorded
    // shadows the content stays undefined.
    create(m_width, m_height, m_mipLevels, m_format, m_usage);
    m_restoring = true;
    try {
        // Replayed in upload order, so where rectangles overlap the later one wins as it did the
        // first time. The opacity notes are rebuilt on the way.
        for (const lang::Ptr<ShadowingSurfaceData>& s : m_shadows)
            setSurfaceData(s->x, s->y, s->pixels.data(), s->pitch, s->mipLevel, s->width, s->height,
                           SurfaceFormat(SurfaceFormat::Type(s->format)));
    } catch (...) {
        // If the flag stayed set after a failure, later uploads would no longer be recorded and
        // the next restore would miss them.
        m_restoring = false;
        throw;
    }
    m_restoring = false;
}

}  // namespace gr::gles2
