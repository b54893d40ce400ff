/*
 * Implements a graphics context that logs calls instead of drawing. Calls reach record(), which
 * appends an entry holding the operation, its subject, its numbers and a copy of the current view,
 * projection and render state. State setters therefore store their value first and log after,
 * while some calls only change state and show up in later entries. ops() and subjects() read the
 * log back in call order. Factory calls hand out recording objects and add to the statistics,
 * taking size and format from an image's header where a stream or name is given.
 */
#include "engine/gr/recording/RecordingContext.h"

#include "engine/gr/GraphicsException.h"
#include "engine/gr/recording/RecordingImage.h"
#include "engine/gr/recording/RecordingPrimitive.h"
#include "engine/gr/recording/RecordingShader.h"
#include "engine/gr/recording/RecordingTexture.h"
#include "engine/img/ImageReader.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/PathName.h"
#include "engine/lang/Exception.h"

namespace gr {

namespace {

// The surface count includes the top level, so callers pass surfaces - 1 as the mip level count: 9
// surfaces give 8 levels, a single surface gives 0.
struct Header {
    int width, height, surfaces;
    img::SurfaceFormat format;
};

// Size and format from the image's header; decoding errors pass through.
Header readHeader(io::InputStream& in) {
    // The caller keeps its stream by reference; this wrapper provides the lang::Ptr that the
    // reader is given. Detection runs on the same wrapper before the reader is built, because the
    // reader needs the detected format.
    lang::Ptr<io::InputStream> forward(new io::InputStream(&in));
    const int fileFormat = io::detectFileFormat(*forward);
    lang::Ptr<img::ImageReader> reader(new img::ImageReader(forward, fileFormat));
    return Header{reader->getWidth(), reader->getHeight(), reader->getSurfaceCount(), reader->getFormat()};
}

// Takes only the top-level size, so the byte statistics built from it leave out mip levels. The
// result is narrowed to 32 bits.
int32_t bytesOf(const img::SurfaceFormat& format, int width, int height) {
    return int32_t(format.getMemoryUsage(width, height));
}

}  // namespace

// Width and height are given in unrotated order and swapped for the two landscape orientations:
// 480 x 800 is kept as 800 x 480. setSize() follows the same convention.
RecordingContext::RecordingContext(int width, int height, OrientationType orientation)
    : m_affine(math::setDiagonal3x4(1.0f)), m_width(width), m_height(height), m_orientation(orientation) {
    if (orientation == ORIENTATION_LANDSCAPE_RIGHT || orientation == ORIENTATION_LANDSCAPE_LEFT)
        std::swap(m_width, m_height);
}

RecordingContext::~RecordingContext() = default;

// The view, projection and render state are copied into the entry, so later state changes don't
// alter what an earlier entry shows.
void RecordingContext::record(const std::string& op, const std::string& subject, const std::string& shader,
                              std::vector<float> values) {
    m_records.push_back(Record{op, subject, shader, std::move(values), m_view, m_projection, m_renderState});
}

// An empty filter returns the whole log. With a name, the result repeats that name once per
// matching entry, so its size is the number of calls.
std::vector<std::string> RecordingContext::ops(const std::string& only) const {
    std::vector<std::string> out;
    for (const Record& r : m_records)
        if (only.empty() || r.op == only) out.push_back(r.op);
    return out;
}

std::vector<std::string> RecordingContext::subjects(const std::string& op) const {
    std::vector<std::string> out;
    for (const Record& r : m_records)
        if (r.op == op) out.push_back(r.subject);
    return out;
}

// Shaders are cached by base name, so paths that differ only outside it share one entry. The
// request is logged before the lookup, so cache hits appear too. The first request returns the
// cached object itself, kept alive by m_shaders; later ones return a clone of it.
Shader* RecordingContext::getShader(const std::string& name, int /*flags*/) {
    const std::string key = io::PathName(name).getBaseName();
    record("getShader", key);
    auto it = m_shaders.find(key);
    if (it != m_shaders.end()) return it->second->clone();
    lang::Ptr<RecordingShader> shader(new RecordingShader(this, key));
    m_shaders[key] = shader;
    return shader.get();
}

// Looks up the key exactly as given, without reducing a path to its base name as getShader() does.
// It neither creates nor logs anything and returns null for a shader not yet requested.
Shader* RecordingContext::findShader(const std::string& baseName) {
    auto it = m_shaders.find(baseName);
    return it == m_shaders.end() ? nullptr : it->second.get();
}

// Only the header is read here. The name is set after the sized overload has logged the creation,
// so that entry has an empty subject.
Texture* RecordingContext::createTexture(const std::string& name) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(name));
    const Header h = readHeader(*in);
    Texture* texture = createTexture(h.width, h.height, h.surfaces - 1, h.format, 2);
    texture->setName(name);
    return texture;
}

Texture* RecordingContext::createTexture(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                                         int usage) {
    // Handed out unowned (count 0): the caller's lang::Ptr takes it.
    RecordingTexture* texture = new RecordingTexture(this, width, height, mipLevels, format, usage);
    statistics.textures += 1;
    statistics.textureBytes += bytesOf(format, width, height);
    record("createTexture", "", "", {float(width), float(height), float(mipLevels), float(format.getType())});
    return texture;
}

Texture* RecordingContext::createCubeTexture() {
    throw GraphicsException(lang::Format("Cube textures not supported"));
}

// Reads the header from the caller's stream and does not rewind it here. As with named textures,
// the name arrives after the creation entry is logged.
Image* RecordingContext::createImage(io::InputStream& in, const std::string& name) {
    const Header h = readHeader(in);
    Image* image = createImage(h.width, h.height, h.surfaces - 1, h.format, 2);
    image->getTexture()->setName(name);
    return image;
}

Image* RecordingContext::createImage(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                                     int usage) {
    // An image is counted both as a texture and as an image, with the same bytes in each total, so
    // the two totals overlap and must not be added together.
    RecordingImage* image = new RecordingImage(this, width, height, mipLevels, format, usage, false);
    statistics.textures += 1;
    statistics.textureBytes += bytesOf(format, width, height);
    statistics.images += 1;
    statistics.imageBytes += bytesOf(format, width, height);
    record("createImage", "", "", {float(width), float(height), float(mipLevels), float(format.getType())});
    return image;
}

Primitive* RecordingContext::createPrimitive(int primitiveType, const VertexFormat& format, int vertexCount,
                                             int indexCount, int usage) {
    return new RecordingPrimitive(this, primitiveType, format, vertexCount, indexCount, usage);
}

// Returns the first pooled primitive with equal format and type and enough room, which may be
// larger than asked for. The pool keeps ownership and nothing marks an entry as in use, so a
// second matching request can return the same object; finish with one before asking again.
Primitive* RecordingContext::getDynamicPrimitive(int primitiveType, const VertexFormat& format, int vertexCount,
                                                 int indexCount) {
    for (const lang::Ptr<RecordingPrimitive>& p : m_pool)
        if (p->getVertexFormat() == format && p->getPrimitiveType() == primitiveType &&
            p->getMaxVertices() >= vertexCount && p->getMaxIndices() >= indexCount)
            return p.get();
    // Rounding capacities up to multiples of 32 lets slightly larger requests reuse an entry: 5
    // vertices and 40 indices allocate 32 and 64, while 0 stays 0.
    auto roundUp = [](int n) { return (n + 31) / 32 * 32; };
    lang::Ptr<RecordingPrimitive> p(
        new RecordingPrimitive(this, primitiveType, format, roundUp(vertexCount), roundUp(indexCount), 4));
    m_pool.push_back(p);
    return p.get();
}

void RecordingContext::drawLine(uint32_t argb, int x0, int y0, int x1, int y1, int width) {
    // A line whose ends coincide is dropped without a log entry.
    if (x0 == x1 && y0 == y1) return;
    // Colours are logged as float, which has 24 significant bits, so an expected colour must be
    // converted to float as well before comparing.
    record("drawLine", "", "", {float(argb), float(x0), float(y0), float(x1), float(y1), float(width)});
}

void RecordingContext::fillGradient(uint32_t topArgb, uint32_t bottomArgb, float x, float y, float width,
                                    float height) {
    record("fillGradient", "", "", {float(topArgb), float(bottomArgb), x, y, width, height});
}

void RecordingContext::fillRect(uint32_t argb, int x, int y, int width, int height, int blendMode) {
    record("fillRect", "", "", {float(argb), float(x), float(y), float(width), float(height), float(blendMode)});
}

void RecordingContext::fillCircle(uint32_t argb, int x, int y, int radius) {
    record("fillCircle", "", "", {float(argb), float(x), float(y), float(radius)});
}

void RecordingContext::drawImage(Image* image, const float values[4], int x, int y, int width, int height) {
    // A null image, or one without a texture, is still logged, with an empty subject.
    const std::string name = image && image->getTexture() ? image->getTexture()->getName() : std::string();
    record("drawImage", name, "",
           {values[0], values[1], values[2], values[3], float(x), float(y), float(width), float(height)});
}

// Adds no entry of its own; the state becomes visible in the copies held by the entries that
// follow.
void RecordingContext::setRenderState(const RenderState& state) {
    m_renderState = state;
}

void RecordingContext::setViewport(const Rect& rect) {
    m_viewport = rect;
    record("setViewport", "", "", {float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)});
}

// Unlike the viewport, the scissor rectangle is only logged, not kept in the context.
void RecordingContext::setScissor(const Rect& rect) {
    record("setScissor", "", "", {float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)});
}

// Produces two entries, setRenderTarget and then setViewport, since changing target resets the
// viewport to the full size of the new one. Null selects the screen, with the context's own size
// and an empty subject.
void RecordingContext::setRenderTarget(Texture* target) {
    m_target = target;
    record("setRenderTarget", target ? target->getName() : std::string());
    const int w = target ? target->getWidth() : m_width, h = target ? target->getHeight() : m_height;
    setViewport(Rect(w, h));
}

void RecordingContext::setFloatPair(const FloatPair& values) {
    m_floatPair[0] = values[0];
    m_floatPair[1] = values[1];
}

// Logged under setProjectionTransform, as is resetProjectionTransform(), so a search of the log
// for either method's own name finds nothing.
void RecordingContext::setPerspectiveProjection(float fovY, float nearZ, float farZ, float aspect) {
    setProjectionTransform(math::float4x4::perspective(fovY, nearZ, farZ, aspect));
}

void RecordingContext::resetProjectionTransform() {
    setProjectionTransform(math::float4x4(1.0f));
}

void RecordingContext::setProjectionTransform(const math::float4x4& transform) {
    // Stored before logging, so the entry's own projection copy already equals the 16 values it
    // lists.
    m_projection = transform;
    record("setProjectionTransform", "", "", std::vector<float>(transform.m, transform.m + 16));
}

void RecordingContext::setViewTransform(const math::float4x4& transform) {
    m_view = transform;
    record("setViewTransform", "", "", std::vector<float>(transform.m, transform.m + 16));
}

void RecordingContext::setSize(int width, int height) {
    // The swap must precede the comparison, because the stored size is already rotated. In
    // landscape with 800 x 480 stored, setSize(480, 800) becomes 800 x 480 and returns without
    // logging a viewport.
    if (m_orientation == ORIENTATION_LANDSCAPE_RIGHT || m_orientation == ORIENTATION_LANDSCAPE_LEFT)
        std::swap(width, height);
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    setViewport(Rect(width, height));
}

void RecordingContext::clear(uint32_t argb, bool colour, bool depth, bool stencil) {
    record("clear", "", "", {float(argb), float(colour), float(depth), float(stencil)});
}

// Writes no image data to the stream; the entry only notes the stream's text form and the
// requested file format.
void RecordingContext::captureScreen(io::OutputStream& out, int fileFormat) {
    record("captureScreen", out.toString(), "", {float(fileFormat)});
}

// Captures at the size of the current render target, or of the screen when none is set. A null
// target is filled with a new image that stays in the caller's pointer, so passing the same
// pointer again reuses it.
lang::Ptr<Image> RecordingContext::captureScreen(lang::Ptr<Image>& target) {
    const int w = m_target ? m_target->getWidth() : m_width, h = m_target ? m_target->getHeight() : m_height;
    if (!target) {
        target = new RecordingImage(this, w, h, 0, img::SurfaceFormat::B8G8R8, 0, true);
        // Counted as an image only; the texture totals are left alone, unlike in createImage().
        statistics.images += 1;
        statistics.imageBytes += bytesOf(img::SurfaceFormat::B8G8R8, w, h);
    }
    // An image kept from before a size or target change no longer fits and throws. The check
    // precedes logging, so a refused capture leaves no entry.
    if (target->getWidth() != w || target->getHeight() != h)
        throw lang::Exception(lang::Format("Wrong size capture target image"));
    record("captureScreen", "image");
    return target;
}

}  // namespace gr
