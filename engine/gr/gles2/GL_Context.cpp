/*
 * Carries out the drawing context on OpenGL ES 2: it makes textures, images, shaders and
 * primitives, sets the target, viewport and clip, and turns 2D shapes into quads. Shapes are
 * placed in clip space by Placement2D and queued in m_batcher, not drawn at once, so changes of
 * target, viewport, scissor or winding call flush() first. Most GL state goes through
 * GL_StateCache, and code that binds textures directly has to keep the cache in step. Rectangles
 * count y from the top and GL from the bottom, so they are turned over here. Rendering into a
 * texture mirrors the projection and the front face as well.
 */
#include "engine/gr/gles2/GL_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gr/BuiltinEffects.h"
#include "engine/gr/GraphicsException.h"
#include "engine/gr/Placement2D.h"
#include "engine/gr/RenderBatcher.h"
#include "engine/gr/gles2/GLExtensions.h"
#include "engine/gr/gles2/GL_Image.h"
#include "engine/gr/gles2/GL_Primitive.h"
#include "engine/gr/gles2/GL_Shader.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/gr/gles2/GL_Texture.h"
#include "engine/gr/gles2/gl.h"
#include "engine/img/ImageReader.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/PathName.h"
#include "engine/lang/Exception.h"
#include "engine/lang/FrameProfile.h"

namespace gr::gles2 {

namespace {

using img::SurfaceFormat;

bool isLandscape(int orientation) {
    return orientation == Context::ORIENTATION_LANDSCAPE_RIGHT || orientation == Context::ORIENTATION_LANDSCAPE_LEFT;
}

// diag(1, -1, 1, 1) x m: the row that yields clip-space y negated.
math::float4x4 mirrored(const math::float4x4& m) {
    math::float4x4 r = m;
    for (int c = 0; c < 4; ++c) r(1, c) = -r(1, c);
    return r;
}

// The packed colour as four floats in 0..1 (r, g, b, a).
math::float4 unpack(uint32_t argb) {
    // Bytes scale to 0..1, so 0x80FF0000 becomes (1, 0, 0, 0.502), the last being 128 / 255. The
    // shapes multiply by 255 again for the batcher.
    float c[4] = {0, 0, 0, 0};
    SurfaceFormat(SurfaceFormat::A32B32G32R32F)
        .copyPixels(c, SurfaceFormat(), nullptr, SurfaceFormat::A8R8G8B8, &argb, SurfaceFormat(), nullptr, 1);
    return math::float4(c[0], c[1], c[2], c[3]);
}

// The clip-space ends of the line from (x0, y0) to (x1, y1), cut to the
// square |x|, |y| <= bound around the screen: ends far outside it leave too
// little of a float's precision for the part that shows. Computed in double;
// false when no part of the line lies in the square.
bool clippedLine(const Placement2D& placement, int x0, int y0, int x1, int y1, double bound, math::float3& c0,
                 math::float3& c1) {
    double ax, ay, bx, by;
    placement.clip(double(x0), double(y0), 0.0, 0.0, ax, ay);
    placement.clip(double(x0), double(y0), double(int64_t(x1) - x0), double(int64_t(y1) - y0), bx, by);
    // Liang-Barsky: the part of a + t (b - a), t in [0, 1], inside the square.
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {bx - ax, by - ay}, a[2] = {ax, ay};
    for (int axis = 0; axis < 2; ++axis) {
        for (const double side : {-bound, bound}) {
            // Inside means side < 0 ? p >= side : p <= side.
            const double num = side - a[axis], den = d[axis];
            // A line parallel to this side never crosses it, and the division below would be by
            // zero: the line is either wholly beyond the side, and dropped, or not limited by it.
            if (den == 0.0) {
                if (side < 0 ? a[axis] < side : a[axis] > side) return false;
                continue;
            }
            const double t = num / den;
            // Going in raises t0, going out lowers t1. With bound 2 and x from -4 to 4, the side
            // -2 gives t = 2 / 8 = 0.25 (in) and the side 2 gives 6 / 8 = 0.75 (out), so the ends
            // become -2 and 2.
            const bool entering = side < 0 ? den > 0 : den < 0;
            if (entering) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
    }
    if (!(t0 <= t1)) return false;
    c0 = math::float3(float(ax + t0 * d[0]), float(ay + t0 * d[1]), Placement2D::DEPTH);
    c1 = math::float3(float(ax + t1 * d[0]), float(ay + t1 * d[1]), Placement2D::DEPTH);
    return true;
}

// Reads every surface of the reader into the texture, converting to the
// texture's format; levels past the texture's chain are left out. Adds the
// bytes of the levels below 0 to the counter.
void uploadSurfaces(img::ImageReader& reader, Texture& target, int mipLevels, int32_t& bytes) {
    const SurfaceFormat format = target.getFormat();
    std::vector<uint8_t> buffer;
    const int surfaces = reader.getSurfaceCount();
    for (int i = 0; i < surfaces && i <= mipLevels; ++i) {
        const int w = reader.getWidth(), h = reader.getHeight();
        buffer.assign(size_t(format.getMemoryUsage(w, h)), 0);
        const int pitch = int(format.getMemoryUsage(w, 1));
        reader.readSurface(buffer.data(), pitch, w, h, format);
        target.setSurfaceData(0, 0, buffer.data(), pitch, i, w, h, format);
        // The base level was already counted by the createTexture or createImage that made the
        // target.
        if (i > 0) bytes += int32_t(format.getMemoryUsage(w, h));
    }
}

}  // namespace

// The size is swapped for the landscape orientations: 320 x 480 becomes 480 x 320. setSize swaps
// in the same way, so both take sizes in the same terms. The caller owns the result.
GL_Context* GL_Context::create(int width, int height, int orientation, PresentCallback present) {
    if (isLandscape(orientation)) std::swap(width, height);
    return new GL_Context(width, height, orientation, present);
}

GL_Context::GL_Context(int width, int height, int orientation, PresentCallback present)
    : m_affine(math::setDiagonal3x4(1.0f)),
      m_width(width),
      m_height(height),
      m_orientation(OrientationType(orientation)),
      m_present(present) {
    // The cache may remember another context: it starts again from the
    // defaults, sent to GL whole.
    GL_StateCache::reset();
    GL_StateCache::setFrontFace(m_frontFace);
    GL_StateCache::setCapability(GL_DEPTH_TEST, true);
    GL_State().begin(true);
    setViewport(Rect(0, 0, m_width, m_height));
}

GL_Context::~GL_Context() {
    // Queued quads were added with shader pointers, so they are dropped, undrawn, before the
    // shaders are released below.
    m_batcher->discard();
    m_target = nullptr;
    m_plainShader = nullptr;
    m_plainAlphaShader = nullptr;
    m_spriteShader = nullptr;
    m_spriteAlphaShader = nullptr;
    m_pool.clear();
    m_shaders.clear();
    m_savedStates.clear();
}

// Fetches a built-in shader on first use and keeps it in the given field, so later calls neither
// search m_shaders nor make another clone. getShader hands back a bare pointer; the lang::Ptr
// field holds on to it.
Shader* GL_Context::builtin(lang::Ptr<Shader>& field, const char* name) {
    if (!field) field = getShader(io::PathName(m_shaderPath, name).toString(), 0);
    return field.get();
}

Shader* GL_Context::getPlainShader() {
    return builtin(m_plainShader, "2d-vertexcolor");
}
Shader* GL_Context::getPlainAlphaShader() {
    return builtin(m_plainAlphaShader, "2d-vertexcolor-alpha");
}
Shader* GL_Context::getSpriteShader() {
    return builtin(m_spriteShader, "2d-sprite");
}
Shader* GL_Context::getSpriteAlphaShader() {
    return builtin(m_spriteAlphaShader, "2d-sprite-alpha");
}

// Shaders are cached by base name alone: the folder and the flags count only when a name is first
// loaded. That first call returns the cached object itself, each later one a clone of it. The path
// "fx/glow" has the key "glow" and the file "fx/glow.fx".
Shader* GL_Context::getShader(const std::string& name, int flags) {
    const io::PathName path(name);
    const std::string key = path.getBaseName();
    auto it = m_shaders.find(key);
    if (it != m_shaders.end()) return it->second->clone();
    const std::string parent = path.getParent().toString();
    const std::string file = parent.empty() ? key + ".fx" : io::PathName(parent, key + ".fx").toString();
    lang::Ptr<GL_Shader> shader(new GL_Shader(this, key, file, flags, &m_sorting, BuiltinEffects::load));
    m_shaders[key] = shader;
    return shader.get();
}

Shader* GL_Context::findShader(const std::string& key) {
    auto it = m_shaders.find(key);
    return it == m_shaders.end() ? nullptr : it->second.get();
}

// Picks the format a texture is stored in. Palettes are expanded to full colour, and R8G8B8 and
// A8R8G8B8 give way to the formats with red and blue exchanged, the order GL ES 2 takes. The
// extension string is read anew for each compressed request, so a changed override acts on the
// next texture.
SurfaceFormat GL_Context::remapFormat(const SurfaceFormat& requested) {
    switch (requested.getType()) {
        case SurfaceFormat::R8G8B8: return SurfaceFormat::B8G8R8;
        case SurfaceFormat::A8R8G8B8:
        case SurfaceFormat::P4:
        case SurfaceFormat::P8: return SurfaceFormat::A8B8G8R8;
        case SurfaceFormat::ETC1_RGB_4BPP:
            return hasExtension("GL_OES_compressed_ETC1_RGB8_texture") ? requested : SurfaceFormat::R5G6B5;
        case SurfaceFormat::RGB_PVRTC_GL_2BPP:
        case SurfaceFormat::RGB_PVRTC_GL_4BPP:
            // Decoded on the CPU where the device cannot take them.
            return hasExtension("GL_IMG_texture_compression_pvrtc") ? requested : SurfaceFormat::B8G8R8;
        case SurfaceFormat::RGBA_PVRTC_GL_2BPP:
        case SurfaceFormat::RGBA_PVRTC_GL_4BPP:
            return hasExtension("GL_IMG_texture_compression_pvrtc") ? requested : SurfaceFormat::A8B8G8R8;
        default: return requested;
    }
}

// Counts only the base level in textureBytes; uploadSurfaces adds the smaller ones of a file. With
// m_textureShadowing on, m_tracked keeps a bare pointer that releaseTextures and restoreTextures
// follow, so the texture must leave through forgetTexture before it is deleted.
Texture* GL_Context::createTexture(int width, int height, int mipLevels, const SurfaceFormat& format, int usage) {
    const SurfaceFormat used = remapFormat(format);
    GL_Texture* texture = new GL_Texture(this, width, height, mipLevels, used, usage);
    statistics.textures += 1;
    statistics.textureBytes += int32_t(used.getMemoryUsage(width, height));
    if (m_textureShadowing) m_tracked.push_back(texture);
    return texture;
}

Texture* GL_Context::createTexture(const std::string& name) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(name));
    const int fileFormat = io::detectFileFormat(*in);
    lang::Ptr<img::ImageReader> reader(new img::ImageReader(in, fileFormat));
    // Handed out unowned, as every new resource: the caller's lang::Ptr takes it.
    Texture* texture =
        createTexture(reader->getWidth(), reader->getHeight(), reader->getSurfaceCount() - 1, reader->getFormat(), 2);
    // Nothing owns the texture yet, so a failed read or upload has to delete it here before the
    // exception goes on.
    try {
        texture->setName(name);
        uploadSurfaces(*reader, *texture, static_cast<GL_Texture*>(texture)->getMipLevels(), statistics.textureBytes);
    } catch (...) {
        delete texture;
        throw;
    }
    return texture;
}

Texture* GL_Context::createCubeTexture() {
    throw GraphicsException(lang::Format("Cube textures not supported"));
}

Image* GL_Context::createImage(int width, int height, int mipLevels, const SurfaceFormat& format, int usage) {
    const SurfaceFormat used = remapFormat(format);
    GL_Image* image = new GL_Image(this, width, height, mipLevels, used, usage, false);
    statistics.images += 1;
    statistics.imageBytes += int32_t(used.getMemoryUsage(width, height));
    return image;
}

Image* GL_Context::createImage(io::InputStream& in, const std::string& name) {
    lang::Ptr<io::InputStream> forward(new io::InputStream(&in));
    const int fileFormat = io::detectFileFormat(*forward);
    lang::Ptr<img::ImageReader> reader(new img::ImageReader(forward, fileFormat));
    Image* image =
        createImage(reader->getWidth(), reader->getHeight(), reader->getSurfaceCount() - 1, reader->getFormat(), 2);
    try {
        Texture* texture = image->getTexture();
        texture->setName(name);
        uploadSurfaces(*reader, *texture, static_cast<GL_Texture*>(texture)->getMipLevels(), statistics.imageBytes);
    } catch (...) {
        delete image;
        throw;
    }
    return image;
}

Primitive* GL_Context::createPrimitive(int primitiveType, const VertexFormat& format, int vertexCount,
                                       int indexCount, int usage) {
    return new GL_Primitive(this, primitiveType, format, vertexCount, indexCount, usage);
}

// Returns the first pooled primitive of the same format and type that is large enough, or adds
// one. The pool keeps ownership and takes no note of use: a later call that matches can get the
// same object, so its contents can be relied on only until then.
Primitive* GL_Context::getDynamicPrimitive(int primitiveType, const VertexFormat& format, int vertexCount,
                                           int indexCount) {
    for (const lang::Ptr<GL_Primitive>& p : m_pool)
        if (p->getVertexFormat() == format && p->getPrimitiveType() == primitiveType &&
            p->getMaxVertices() >= vertexCount && p->getMaxIndices() >= indexCount)
            return p.get();
    // Rounding up to a multiple of 32 lets slightly larger requests reuse the primitive: 33
    // becomes 64, 32 stays 32 and 0 stays 0.
    auto roundUp = [](int n) { return (n + 31) / 32 * 32; };
    lang::Ptr<GL_Primitive> p(new GL_Primitive(this, primitiveType, format, roundUp(vertexCount),
                                               roundUp(indexCount), GL_Primitive::USAGE_STREAM));
    m_pool.push_back(p);
    return p.get();
}

std::string GL_Context::getVendor() {
    const GLubyte* s = gl::GetString(GL_VENDOR);
    return s ? reinterpret_cast<const char*>(s) : "";
}
std::string GL_Context::getVersion() {
    const GLubyte* s = gl::GetString(GL_VERSION);
    return s ? reinterpret_cast<const char*>(s) : "";
}
std::string GL_Context::getRenderer() {
    const GLubyte* s = gl::GetString(GL_RENDERER);
    return s ? reinterpret_cast<const char*>(s) : "";
}

int GL_Context::targetWidth() const {
    return m_target ? m_target->getWidth() : m_width;
}

int GL_Context::targetHeight() const {
    return m_target ? m_target->getHeight() : m_height;
}

// Queued quads belong to the old viewport, so they go out first. GL counts y from the bottom: on a
// target 480 high, a rectangle from top 0 to bottom 100 starts at y = 480 - 100 = 380. Negative
// sizes are held to 0, as GL refuses them.
void GL_Context::setViewport(const Rect& rect) {
    flush();
    m_viewport = rect;
    const int h = targetHeight();
    GL_StateCache::setViewport(rect.left, h - rect.bottom, std::max(0, rect.width()), std::max(0, rect.height()));
}

void GL_Context::setScissor(const Rect& rect) {
    flush();
    GL_StateCache::setCapability(GL_SCISSOR_TEST, true);
    const int h = targetHeight();
    GL_StateCache::setScissor(rect.left, int(int64_t(h) - rect.bottom), rect.width(), rect.height());
}

void GL_Context::setRenderTarget(Texture* target) {
    GL_Texture* texture = dynamic_cast<GL_Texture*>(target);
    // Checked before anything changes, so a refused texture leaves target, projection and winding
    // as they were; null stands for the screen.
    if (target && (!texture || !texture->getFramebuffer()))
        throw GraphicsException(lang::Format("Texture {0} was not made as a render target", target->getName()));
    flush();
    // Only a switch between screen and texture mirrors; from one texture to another both settings
    // stay mirrored. Negating y reverses the winding of triangles, so the front face has to flip
    // together with the projection, or culling would drop the wrong sides.
    if ((m_target == nullptr) != (target == nullptr)) {
        m_projection = mirrored(m_projection);
        flipFrontFace();
    }
    // Has to come before setViewport, which takes the height for its flip from m_target.
    m_target = target;
    const GLuint framebuffer = texture ? texture->getFramebuffer() : GL_StateCache::defaultFramebuffer();
    gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    setViewport(Rect(0, 0, targetWidth(), targetHeight()));
}

void GL_Context::setFloatPair(const FloatPair& values) {
    m_floatPair[0] = values[0];
    m_floatPair[1] = values[1];
}

void GL_Context::setPerspectiveProjection(float fovY, float nearZ, float farZ, float aspect) {
    setProjectionTransform(math::float4x4::perspective(fovY, nearZ, farZ, aspect));
}

void GL_Context::resetProjectionTransform() {
    setProjectionTransform(math::float4x4(1.0f));
}

void GL_Context::setProjectionTransform(const math::float4x4& transform) {
    // Rendered into a texture, pictures come out upright for sampling.
    m_projection = m_target ? mirrored(transform) : transform;
}

void GL_Context::setSize(int width, int height) {
    if (isLandscape(m_orientation)) std::swap(width, height);
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    setViewport(Rect(0, 0, m_width, m_height));
}

void GL_Context::present() {
    const lang::FrameProfile::Scope timed(lang::FrameProfile::RENDERER);
    flush();
    if (!m_present) return;
    m_present();
    // Runs once, after the first swap made with the screen as target. With a texture bound the
    // clear would hit that texture, so it waits for a later present().
    if (!m_backBufferTouched && !m_target) {
        m_backBufferTouched = true;
        touchBackBuffer();
    }
}

void GL_Context::touchBackBuffer() {
    // A software rasteriser's buffers get their memory on the first write:
    // the swap chain's second buffer would fault its pages in during the
    // second frame (tens of ms on a loaded or virtual machine). Cleared and
    // finished once here, after the first swap, that cost stays with the
    // first frame. What a back buffer holds after a swap is undefined anyway.
    const GL_State saved = GL_StateCache::save();
    // glClear obeys the scissor rectangle and the depth mask, so the test must be off and the mask
    // on for the whole buffer to be written; restore puts the saved state back.
    GL_StateCache::setCapability(GL_SCISSOR_TEST, false);
    GL_StateCache::setDepthMask(true);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::Finish();
    GL_StateCache::restore(saved);
}

void GL_Context::clear(uint32_t argb, bool colour, bool depth, bool stencil) {
    const lang::FrameProfile::Scope timed(lang::FrameProfile::RENDERER);
    // setScissor also flushes, so shapes queued earlier are drawn before the clear and not over
    // it. The clear is confined to the clip rectangle of m_renderState.
    setScissor(m_renderState.clip);
    GLbitfield mask = 0;
    if (colour) {
        const math::float4 c = unpack(argb);
        GL_StateCache::setClearColor(c.x, c.y, c.z, c.w);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        // glClear leaves depth untouched while the mask is off. Afterwards the mask is switched
        // off, whatever it was before.
        GL_StateCache::setDepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) mask |= GL_STENCIL_BUFFER_BIT;
    if (mask) gl::Clear(mask);
    if (depth) GL_StateCache::setDepthMask(false);
}

void GL_Context::readScreen(std::vector<uint8_t>& pixels, int& width, int& height) {
    flush();
    width = targetWidth();
    height = targetHeight();
    const size_t row = size_t(std::max(width, 0)) * 4;
    std::vector<uint8_t> raw(row * size_t(std::max(height, 0)));
    pixels.assign(raw.size(), 0);
    if (raw.empty()) return;
    // Four bytes a pixel make each row a multiple of 4, so this alignment adds no padding and the
    // rows lie exactly row bytes apart.
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::ReadPixels(m_viewport.left, height - m_viewport.bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                   raw.data());
    // GL delivers the bottom row first, the caller gets the top row first: with height 3, raw rows
    // 0, 1, 2 go to 2, 1, 0.
    for (int i = 0; i < height; ++i)
        std::memcpy(pixels.data() + size_t(height - 1 - i) * row, raw.data() + size_t(i) * row, row);
}

void GL_Context::captureScreen(io::OutputStream& out, int fileFormat) {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    readScreen(pixels, width, height);
    img::ImageWriter::write(out, fileFormat, pixels.data(), width, height, SurfaceFormat::A8B8G8R8);
}

void GL_Context::captureScreen(const std::string& path) {
    // Saved whole or not at all, and a link planted at the path is replaced, not followed.
    lang::Ptr<io::OutputStream> out(new io::AppDataOutputStream(io::AppDataOutputStream::AtPath{}, path));
    captureScreen(*out, io::getFileFormat(path));
    out->close();
}

// Copies the current target into a texture without reading the pixels back. An empty target is
// filled with a new image of the right size, which later calls can reuse; once the size has
// changed, the caller must empty it or the call throws. GL copies from the lower left corner, so
// the bottom row of the picture is the texture's first.
lang::Ptr<Image> GL_Context::captureScreen(lang::Ptr<Image>& target) {
    flush();
    const int w = targetWidth(), h = targetHeight();
    if (!target) {
        target = new GL_Image(this, w, h, 0, SurfaceFormat::B8G8R8, 0, true);
        statistics.images += 1;
        statistics.imageBytes += int32_t(SurfaceFormat(SurfaceFormat::B8G8R8).getMemoryUsage(w, h));
    }
    if (target->getWidth() != w || target->getHeight() != h)
        throw lang::Exception(lang::Format("Wrong size capture target image"));
    Texture* texture = target->getTexture();
    GL_StateCache::bindTexture(GLuint(texture->getDeviceHandle()));
    gl::CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, texture->getWidth(), texture->getHeight(), 0);
    return target;
}

// The flush comes first, since queued quads have to be drawn with the winding they were queued
// under.
void GL_Context::flipFrontFace() {
    flush();
    m_frontFace = m_frontFace != GL_CCW ? GL_CCW : GL_CW;
    GL_StateCache::setFrontFace(m_frontFace);
}

void GL_Context::flush() {
    const lang::FrameProfile::Scope timed(lang::FrameProfile::RENDERER);
    m_batcher->flush();
}

void GL_Context::forgetTexture(GL_Texture* texture) {
    m_tracked.erase(std::remove(m_tracked.begin(), m_tracked.end(), texture), m_tracked.end());
}

void GL_Context::releaseTextures() {
    if (!m_textureShadowing) return;
    // The units are unbound with direct GL calls, so the cached bindings and active unit are
    // written by hand; otherwise the cache would still name released textures as bound.
    GL_State& cache = GL_StateCache::current();
    for (int unit = 0; unit < GL_State::TEXTURE_UNITS; ++unit) {
        gl::ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        gl::BindTexture(GL_TEXTURE_2D, 0);
        cache.boundTextures[unit] = 0;
    }
    gl::ActiveTexture(GL_TEXTURE0);
    cache.activeTexture = GL_TEXTURE0;
    for (GL_Texture* texture : m_tracked) texture->release();
    gl::Finish();
}

void GL_Context::restoreTextures() {
    if (!m_textureShadowing) return;
    for (GL_Texture* texture : m_tracked) texture->restore();
    gl::Finish();
}

void GL_Context::saveState(const std::string& name) {
    m_savedStates[name] = GL_StateCache::save();
}

void GL_Context::restoreState(const std::string& name) {
    // A name that was never saved is passed over silently. The entry stays, so a saved state can
    // be restored repeatedly; saving again under the name replaces it.
    auto it = m_savedStates.find(name);
    if (it != m_savedStates.end()) GL_StateCache::restore(it->second);
}

void GL_Context::resetState() {
    GL_StateCache::reset();
}

// The immediate 2D shapes: quads in clip space through the batcher.

void GL_Context::fillRect(uint32_t argb, int x, int y, int width, int height, int blendMode) {
    const Placement2D placement(*this);
    if (!placement.isValid()) return;
    const float fx = float(x), fy = float(y), w = float(width), h = float(height);
    const math::float3 corners[4] = {placement.clip(fx, fy, 0, 0), placement.clip(fx, fy, w, 0),
                                     placement.clip(fx, fy, 0, h), placement.clip(fx, fy, w, h)};
    if (Placement2D::isCulled(corners, 4)) return;
    const bool opaque = (argb >> 24) == 0xFF && m_renderState.alpha == 1.0f;
    // Blend mode 0 picks by need: the plain shader when the colour's alpha byte is 0xFF and the
    // context alpha is exactly 1, else the alpha one. Mode 1 forces the alpha shader, and other
    // values the plain one, whatever the alpha.
    Shader* shader = blendMode == 0 ? (opaque ? getPlainShader() : getPlainAlphaShader())
                     : blendMode == 1 ? getPlainAlphaShader()
                                      : getPlainShader();
    const math::float4 c = unpack(argb) * 255.0f;
    const math::float4 colours[4] = {c, c, c, c};
    m_batcher->add(RenderBatcher::MODE_QUADS, shader, corners, nullptr, colours, nullptr);
}

void GL_Context::fillGradient(uint32_t topArgb, uint32_t bottomArgb, float x, float y, float width, float height) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) return;
    const Placement2D placement(*this);
    if (!placement.isValid()) return;
    const math::float3 corners[4] = {placement.clip(x, y, 0, 0), placement.clip(x, y, width, 0),
                                     placement.clip(x, y, 0, height), placement.clip(x, y, width, height)};
    if (Placement2D::isCulled(corners, 4)) return;
    const bool opaque = (topArgb >> 24) == 0xFF && (bottomArgb >> 24) == 0xFF && m_renderState.alpha == 1.0f;
    const math::float4 top = unpack(topArgb) * 255.0f, bottom = unpack(bottomArgb) * 255.0f;
    // The colours follow the corner order: the first two corners are the top edge, the last two
    // the bottom edge.
    const math::float4 colours[4] = {top, top, bottom, bottom};
    m_batcher->add(RenderBatcher::MODE_QUADS, opaque ? getPlainShader() : getPlainAlphaShader(), corners, nullptr,
                   colours, nullptr);
}

void GL_Context::drawLine(uint32_t argb, int x0, int y0, int x1, int y1, int width) {
    // A line without length has no direction: l would be 0 and is divided by below.
    if (x1 == x0 && y1 == y0) return;
    const Placement2D placement(*this);
    if (!placement.isValid()) return;
    // End points far apart differ by more than an int holds.
    const float dx = float(int64_t(x1) - x0), dy = float(int64_t(y1) - y0);
    const float l = std::sqrt(dx * dx + dy * dy);
    const float sx = m_renderState.scaleX, sy = m_renderState.scaleY;
    // Thickness lies across the line, so a vertical line is scaled by scaleX and a horizontal one
    // by scaleY; slanted ones mix the two by the squares of the direction, which sum to 1. Width 3
    // with scaleX 1 and scaleY 2 gives 3 pixels for a vertical line and 6 for a horizontal one.
    float pixels = float(width) * sx * (dy / l) * (dy / l) + float(width) * sy * (dx / l) * (dx / l);
    // A width no target can show (or not a number) is held to one that converts.
    if (!(pixels < 65536.0f)) pixels = 65536.0f;
    const int wpx = int(pixels);
    const float f = wpx > 1 ? float(wpx) : 1.0f;
    const float W = float(targetWidth()), H = float(targetHeight());
    // The band reaches past its centre line by less than f pixels.
    math::float3 c0, c1;
    // The bound keeps cut ends out of sight, thickness included: f = 4 on an 800 x 400 target
    // gives 2 + 8 / 400 = 2.02, while the screen ends at 1.
    if (!clippedLine(placement, x0, y0, x1, y1, 2.0 + 2.0 * double(f) / std::min(W, H), c0, c1)) return;
    const float ex = c1.x - c0.x, ey = c1.y - c0.y;
    const float length = std::sqrt(ex * ex + ey * ey);
    if (!(length > 0)) return;
    const float nx = ex / length, ny = ey / length;
    // Clip space spans 2 units across the target, so f / W is half of f pixels, laid to each side.
    // For a horizontal line with f = 4 and H = 400, ay is 0.01 in size, which is 2 pixels up and 2
    // down.
    const float ax = -ny * f / W, ay = nx * f / H;
    const math::float3 corners[4] = {{c0.x + ax, c0.y + ay, c0.z},
                                     {c0.x - ax, c0.y - ay, c0.z},
                                     {c1.x + ax, c1.y + ay, c1.z},
                                     {c1.x - ax, c1.y - ay, c1.z}};
    if (Placement2D::isCulled(corners, 4)) return;
    const bool opaque = (argb >> 24) == 0xFF && m_renderState.alpha == 1.0f;
    const math::float4 c = unpack(argb) * 255.0f;
    const math::float4 colours[4] = {c, c, c, c};
    m_batcher->add(RenderBatcher::MODE_QUADS, opaque ? getPlainShader() : getPlainAlphaShader(), corners, nullptr,
                   colours, nullptr);
}

void GL_Context::fillCircle(uint32_t argb, int x, int y, int radius) {
    static const float kStep = float(M_PI / 8.0);
    const Placement2D placement(*this);
    if (!placement.isValid()) return;
    const math::float3 centre = placement.clip(float(x), float(y), 0, 0);
    const float rx = float(radius) * 2.0f * m_renderState.scaleX / placement.viewportWidth();
    // A pixel is 2 / viewport size in clip space, where y grows upwards, hence the minus sign
    // here. Radius 100 at scale 1 in a viewport 800 wide gives rx = 0.25.
    const float ry = float(radius) * (-2.0f * m_renderState.scaleY) / placement.viewportHeight();
    auto at = [&](float t) { return math::float3(centre.x + rx * std::cos(t), centre.y + ry * std::sin(t), centre.z); };
    math::float3 corners[64];
    float a = 0;
    // Each pass makes one quad of a 22.5 degree sector: rim, centre, rim at half the step, rim at
    // the full step. The half step doubles the rim points, so 16 quads give 32 of them, 11.25
    // degrees apart.
    for (int k = 0; k < 16; ++k) {
        corners[4 * k] = at(a);
        corners[4 * k + 1] = centre;
        corners[4 * k + 2] = at(a + kStep / 2);
        corners[4 * k + 3] = at(a + kStep);
        a += kStep;
    }
    // The test takes the circle as a whole, so its sectors are either all queued or none is.
    if (Placement2D::isCulled(corners, 64)) return;
    const math::float4 c = unpack(argb) * 255.0f;
    const math::float4 colours[4] = {c, c, c, c};
    for (int k = 0; k < 16; ++k) {
        const bool opaque = (argb >> 24) == 0xFF && m_renderState.alpha == 1.0f;
        m_batcher->add(RenderBatcher::MODE_QUADS, opaque ? getPlainShader() : getPlainAlphaShader(), corners + 4 * k,
                       nullptr, colours, nullptr);
    }
}

}  // namespace gr::gles2
