/*
 * Turns image data into tightly packed RGBA pixels in memory and draws them through a texture made
 * on demand. Byte strings and bundle files meet in read(), which has open() parse the header,
 * checks the dimensions and only then allocates and decodes; bundleImageSize() stops after the
 * header. Standard exceptions thrown on the way are caught at the static entry points and become
 * null or an empty size. The pixels do not change after construction, so the texture that draw()
 * uploads stays good until another context comes along.
 */
#include "cloud/loginui/PixelImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "cloud/loginui/Painter.h"
#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/gr/Texture.h"
#include "engine/img/ImageReader.h"
#include "engine/io/AppFolders.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/lang/Log.h"

namespace qcs::ui {

namespace {

std::string bundleFile(const std::string& name) {
    // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole name is searched.
    // With one, only the part behind the last slash counts: "a.b/icon" becomes "a.b/icon.png",
    // while "a/icon.jpg" stays as it is.
    const bool plain = name.find('.', name.rfind('/') + 1) == std::string::npos;
    return plain ? name + ".png" : name;
}

// The reader of a stream, its header parsed; throws for what is no image.
lang::Ptr<img::ImageReader> open(const lang::Ptr<io::InputStream>& in) {
    lang::Ptr<io::InputStream> forward(new io::InputStream(in.get()));
    // The format is told from the stream's content and not from a file name, so downloaded bytes
    // and bundle files can take the same path.
    const int format = io::detectFileFormat(*forward);
    return lang::Ptr<img::ImageReader>(new img::ImageReader(forward, format));
}

std::shared_ptr<PixelImage> read(const lang::Ptr<io::InputStream>& in) {
    lang::Ptr<img::ImageReader> reader = open(in);
    const int w = reader->getWidth(), h = reader->getHeight();
    // The buffer below is sized from these header values, so they are bounded first: at the limit
    // it takes 4096 * 4096 * 4 = 67,108,864 bytes. A refusal here is a plain null, without an
    // exception and so without a log line.
    if (w <= 0 || h <= 0 || w > PixelImage::MAX_SIDE || h > PixelImage::MAX_SIDE) return nullptr;
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    // Rows lie w * 4 bytes apart without padding, the layout that at() and draw() count on.
    reader->readSurface(rgba.data(), w * 4, w, h, img::SurfaceFormat::A8B8G8R8);
    return std::make_shared<PixelImage>(w, h, std::move(rgba));
}

}  // namespace

PixelImage::PixelImage(int width, int height, std::vector<uint8_t> rgba)
    : m_width(width), m_height(height), m_rgba(std::move(rgba)) {
    // Makes the buffer fit the dimensions whatever the caller passed, so that at() and draw() need
    // not check its length: a short one is filled up with transparent black, a long one is cut.
    m_rgba.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
}

// Defined here, where gr::Image is a complete type; the header only declares it.
PixelImage::~PixelImage() = default;

std::shared_ptr<PixelImage> PixelImage::decode(const std::string& bytes) {
    // The stream takes its length as an int, so a longer string is refused before the cast could
    // change its value.
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
    try {
        lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(bytes.data(), int(bytes.size())));
        return read(in);
    } catch (const std::exception& e) {
        lang::log::write("UI", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "Not an image: %s", e.what());
        return nullptr;
    }
}

std::shared_ptr<PixelImage> PixelImage::fromBundle(const std::string& name) {
    if (name.empty()) return nullptr;
    try {
        lang::Ptr<io::InputStream> in(new io::BundleInputStream(bundleFile(name)));
        return read(in);
    } catch (const std::exception& e) {
        logMissing(name, bundleFile(name), e.what());
        return nullptr;
    }
}

void PixelImage::logMissing(const std::string& name, const std::string& file, const char* why) {
    bool absent = false;
    try {
        struct stat st;
        // Only ENOENT counts as absent; a file that exists but does not decode is logged as a
        // warning. lstat() does not follow links, so a link to nowhere counts as present.
        absent = ::lstat(io::rootPath(io::getBundleRoot(), file).c_str(), &st) != 0 && errno == ENOENT;
    } catch (const std::exception&) {
        // A name refused outside the bundle is no artwork to wait for.
    }
    lang::log::write("UI", __FILE__, "image", __LINE__, absent ? lang::log::LEVEL_INFO : lang::log::LEVEL_WARNING,
                     "No image %s: %s", name.c_str(), why);
}

Size PixelImage::bundleImageSize(const std::string& name) {
    if (name.empty()) return {};
    try {
        lang::Ptr<io::InputStream> in(new io::BundleInputStream(bundleFile(name)));
        lang::Ptr<img::ImageReader> reader = open(in);
        // MAX_SIDE is not applied here: an image too large for fromBundle() still has a size.
        if (reader->getWidth() <= 0 || reader->getHeight() <= 0) return {};
        return {float(reader->getWidth()), float(reader->getHeight())};
    } catch (const std::exception&) {
        // A missing image measures as nothing, as it draws nothing.
        return {};
    }
}

uint32_t PixelImage::at(int x, int y) const {
    // Outside the image reads as 0, transparent black.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const uint8_t* p = &m_rgba[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
    // Put together byte by byte, so the result does not depend on the machine's byte order: R
    // 0x11, G 0x22, B 0x33, A 0xFF give 0xFF332211.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::shared_ptr<PixelImage> PixelImage::tinted(float grey) const {
    // The clamp keeps each product within a byte. A channel of 255 at grey 0.5 is 127.5 and rounds
    // to 128; the inner loop stops at three channels, which leaves alpha alone.
    const float g = std::clamp(grey, 0.0f, 1.0f);
    std::vector<uint8_t> out(m_rgba);
    for (size_t i = 0; i < out.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) out[i + c] = uint8_t(std::lround(float(out[i + c]) * g));
    return std::make_shared<PixelImage>(m_width, m_height, std::move(out));
}

void PixelImage::draw(Painter& painter, const Rect& rect) {
    gr::Context* context = painter.context();
    if (!context || m_width <= 0 || m_height <= 0 || rect.width <= 0 || rect.height <= 0 || painter.alpha() <= 0)
        return;
    // A texture serves only the context it was made with. If creation fails, m_image stays null
    // and the next draw tries again.
    if (context != m_context || !m_image) {
        m_image = context->createImage(m_width, m_height, 0, img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8), 0);
        m_context = context;
        if (!m_image) return;
        m_image->setSurfaceData(0, 0, m_rgba.data(), m_width * 4, 0, m_width, m_height, m_image->getFormat());
    }
    gr::Context::RenderState& state = context->getRenderState();
    const float savedAlpha = state.alpha;
    // Multiplied into the context's own alpha for this one draw and put back after it: 0.8 in the
    // state and 0.5 from the painter draw at 0.4.
    state.alpha = savedAlpha * painter.alpha();
    // Texture coordinates count the texture's size, which may be padded.
    const gr::Texture* texture = m_image->getTexture();
    const float tw = float(texture ? texture->getWidth() : m_width);
    const float th = float(texture ? texture->getHeight() : m_height);
    // An image 100 wide in a texture 128 wide gives u = 0.78125, so the padding is left out of the
    // drawing.
    const float u = float(m_width) / tw, v = float(m_height) / th;
    const math::float2 coords[4] = {{0, 0}, {u, 0}, {0, v}, {u, v}};
    m_image->draw(context, rect.x, rect.y, rect.width, rect.height, coords);
    state.alpha = savedAlpha;
}

}  // namespace qcs::ui
