#pragma once

#include <cstdint>

#include "engine/gr/ContextObject.h"
#include "engine/img/SurfaceFormat.h"

namespace gr {

// A pixel surface with mip levels.
class BaseTexture : public ContextObject {
public:
    explicit BaseTexture(int kind) : ContextObject(kind) {}

    // Of level 0, in pixels.
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual img::SurfaceFormat getFormat() const = 0;

    // The device object behind the texture (the GL texture name in the GL
    // back end), 0 when there is none; shaders bind it by this id.
    virtual uint32_t getDeviceHandle() const { return 0; }
};

}  // namespace gr
