/*
 * Records uploads in the context the texture was made with and refuses readback.
 */
#include "engine/gr/recording/RecordingTexture.h"

#include "engine/gr/recording/RecordingContext.h"
#include "engine/lang/Exception.h"

namespace gr {

RecordingTexture::RecordingTexture(RecordingContext* context, int width, int height, int mipLevels,
                                   const img::SurfaceFormat& format, int usage)
    : m_context(context), m_width(width), m_height(height), m_mipLevels(mipLevels), m_format(format), m_usage(usage) {}

// The pixel pointer is never read, so its contents don't matter. The seven values end with the
// type of the pixel format, and once the context is gone the call does nothing.
void RecordingTexture::setSurfaceData(int x, int y, const void* /*pixels*/, int pitch, int mipLevel, int width,
                                      int height, const img::SurfaceFormat& pixelFormat) {
    if (RecordingContext* c = m_context.get())
        c->record("setSurfaceData", m_name, "",
                  {float(x), float(y), float(pitch), float(mipLevel), float(width), float(height),
                   float(pixelFormat.getType())});
}

// RecordingImage::readPixels forwards here, so images throw the same exception.
void RecordingTexture::readPixels(int, int) {
    throw lang::Exception(lang::Format("Texture readback is not supported by OpenGL ES"));
}

}  // namespace gr
