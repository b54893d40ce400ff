#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/UIRect.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
class Image;
}  // namespace gr

namespace qcs::ui {

class Painter;

// An image whose pixels the program holds: decoded from bytes (a download)
// or from a bundle file, or made from another (a tinted copy). Bundle images
// that are drawn as they are go through Painter by name instead. Drawn
// through the painter's context, which gets its own texture of the pixels
// on the first draw. Main thread only.
class PixelImage {
public:
    // The images this class decodes, in pixels a side.
    static constexpr int MAX_SIDE = 4096;

    PixelImage(int width, int height, std::vector<uint8_t> rgba);
    ~PixelImage();
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    // PNG, JPEG, ... bytes; null for bytes that are no image, or one larger
    // than MAX_SIDE a side.
    static std::shared_ptr<PixelImage> decode(const std::string& bytes);
    // The bundle image of that name (".png" added to a name without
    // extension); null when it is missing or unreadable.
    static std::shared_ptr<PixelImage> fromBundle(const std::string& name);
    // The size of a bundle image from its header, without its pixels;
    // 0 by 0 when it is missing or unreadable.
    static Size bundleImageSize(const std::string& name);
    // Logs that the bundle image named (its file: the path with its
    // extension) could not be had: at INFO when the bundle lacks the file
    // (artwork not there yet is no fault), else at WARNING.
    static void logMissing(const std::string& name, const std::string& file, const char* why);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // 0xAABBGGRR of the pixel at (x, y).
    uint32_t at(int x, int y) const;

    // A copy with every colour channel multiplied by grey (0 to 1) and the
    // alpha kept: the image's shape, darkened.
    std::shared_ptr<PixelImage> tinted(float grey) const;

    // The whole image stretched into rect (window coordinates), at the
    // painter's alpha.
    void draw(Painter& painter, const Rect& rect);

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_rgba;
    // The texture made for the context it was last drawn with.
    gr::Context* m_context = nullptr;
    lang::Ptr<gr::Image> m_image;
};

}  // namespace qcs::ui
