/*
 * Flattens the arguments of image drawing calls into lists of floats and records them in the
 * context passed to each call. Uploads take another path: they go to the image's texture, which
 * records them in the context it was created with.
 */
#include "engine/gr/recording/RecordingImage.h"

#include "engine/gr/Shader.h"
#include "engine/gr/recording/RecordingContext.h"

namespace gr {

namespace {

// Gives null for another kind of context as well as for a null pointer, so one check in each
// caller covers both, and the drawing is then skipped.
RecordingContext* recorder(Context* context) {
    return dynamic_cast<RecordingContext*>(context);
}

}  // namespace

// The context is handed on to the texture and not kept, since every drawing call brings its own.
RecordingImage::RecordingImage(RecordingContext* context, int width, int height, int mipLevels,
                               const img::SurfaceFormat& format, int usage, bool screenCapture)
    : m_texture(new RecordingTexture(context, width, height, mipLevels, format, usage)),
      m_width(width),
      m_height(height),
      m_screenCapture(screenCapture) {}

void RecordingImage::drawRegion(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                                float width, float height) {
    if (RecordingContext* c = recorder(context))
        c->record("drawRegion", m_texture->getName(), "",
                  {x, y, float(srcX), float(srcY), float(srcWidth), float(srcHeight), width, height});
}

void RecordingImage::draw(Context* context, float x, float y, float width, float height,
                          const math::float2 texCoords[4]) {
    RecordingContext* c = recorder(context);
    if (!c) return;
    // The list ends up with 12 floats: the rectangle at 0 to 3, then corner i's texture
    // coordinates at 4 + 2i.
    std::vector<float> values{x, y, width, height};
    for (int i = 0; i < 4; ++i) values.insert(values.end(), {texCoords[i].x, texCoords[i].y});
    c->record("draw", m_texture->getName(), "", std::move(values));
}

void RecordingImage::drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                              Shader* shader) {
    // With null colours the record is the same as that of a direct call without colours.
    drawQuad(context, corners, texCoords, nullptr, shader);
}

void RecordingImage::drawQuad(Context* context, const math::float3 corners[4], const math::float2 texCoords[4],
                              const math::float4* colours, Shader* shader) {
    RecordingContext* c = recorder(context);
    if (!c) return;
    // Corners take 12 floats and texture coordinates 8, so a quad without colours has 20 values.
    // Colours add 16 for a total of 36, with corner i's colour at 20 + 4i; the size tells the two
    // forms apart.
    std::vector<float> values;
    for (int i = 0; i < 4; ++i) values.insert(values.end(), {corners[i].x, corners[i].y, corners[i].z});
    for (int i = 0; i < 4; ++i) values.insert(values.end(), {texCoords[i].x, texCoords[i].y});
    if (colours)
        for (int i = 0; i < 4; ++i) values.insert(values.end(), {colours[i].x, colours[i].y, colours[i].z, colours[i].w});
    c->record("drawQuad", m_texture->getName(), shader ? shader->getName() : std::string(), std::move(values));
}

void RecordingImage::setSurfaceData(int x, int y, const void* pixels, int pitch, int mipLevel, int width, int height,
                                    const img::SurfaceFormat& pixelFormat) {
    m_texture->setSurfaceData(x, y, pixels, pitch, mipLevel, width, height, pixelFormat);
}

}  // namespace gr
