#pragma once

#include <string>

#include "engine/gr/BaseTexture.h"
#include "engine/gr/Rect.h"

namespace gr {

// A 2D texture. Usage bits 0x18 make it a render target.
class Texture : public BaseTexture {
public:
    enum Usage { USAGE_RENDER_TARGET = 0x18 };

    Texture() : BaseTexture(KIND_TEXTURE) {}

    // Uploads the rectangle (x, y, width, height) of one mip level from
    // pixels (rows pitch bytes apart) in pixelFormat.
    virtual void setSurfaceData(int x, int y, const void* pixels, int pitch, int mipLevel, int width, int height,
                                const img::SurfaceFormat& pixelFormat) = 0;
    // (0, 0, width, height).
    virtual Rect getRect() const { return Rect(getWidth(), getHeight()); }
    virtual void readPixels(int x, int y) = 0;
    virtual const std::string& getName() const = 0;
    virtual void setName(const std::string& name) = 0;
};

}  // namespace gr
