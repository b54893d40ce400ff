#pragma once

#include <string>

#include "engine/gr/Texture.h"
#include "engine/lang/WeakPtr.h"

namespace gr {

class RecordingContext;

// A texture of the recording context: its size, format and name; uploads
// are recorded as "setSurfaceData", no pixels are kept.
class RecordingTexture : public Texture {
public:
    RecordingTexture(RecordingContext* context, int width, int height, int mipLevels,
                     const img::SurfaceFormat& format, int usage);

    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    img::SurfaceFormat getFormat() const override { return m_format; }
    int getMipLevels() const { return m_mipLevels; }
    int getUsage() const { return m_usage; }
    void setSurfaceData(int x, int y, const void* pixels, int pitch, int mipLevel, int width, int height,
                        const img::SurfaceFormat& pixelFormat) override;
    // Throws lang::Exception "Texture readback is not supported by OpenGL ES", as the device does.
    void readPixels(int x, int y) override;
    const std::string& getName() const override { return m_name; }
    void setName(const std::string& name) override { m_name = name; }

private:
    lang::WeakPtr<RecordingContext> m_context;
    int m_width, m_height, m_mipLevels;
    img::SurfaceFormat m_format;
    int m_usage;
    std::string m_name;
};

}  // namespace gr
