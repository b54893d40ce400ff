#pragma once

#include <vector>

#include "engine/gr/Context.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float2.h"
#include "engine/math/float3.h"
#include "engine/math/float4.h"

namespace gr {

class Image;
class Shader;

// The quad batcher of a context: all 2D drawing (images, lines, rectangles,
// circles) hands it quads, and it joins consecutive quads that share image,
// shader, mode, clip rectangle, alpha, world transform and colour layout
// into one pooled primitive drawn with one draw call per effect pass. The
// lists keep their capacity between frames, so a steady frame allocates
// nothing.
//
// A saturation change does not end a batch: when the quads of a batch carry
// different saturations, each vertex takes its own as texture coordinate 1
// (one float), and the float "SATURATION_PER_VERTEX" is 1 for the effect
// (0 otherwise), so that every quad is drawn with the saturation it had.
class RenderBatcher : public lang::Object {
public:
    enum Mode {
        MODE_LINES = 0,   // line segments, two vertices per item
        MODE_QUADS = 1,   // untextured quads, six vertices per quad
        MODE_IMAGES = 2,  // image quads, six vertices per quad; counted in the statistics
    };

    RenderBatcher(Context* context, int mode);
    ~RenderBatcher() override;

    // One item: for quads the corners 0..3 (0 and 3 opposite) become the
    // triangles (0, 1, 2) and (2, 1, 3); for lines corners 0 and 1 are one
    // segment. Texture coordinates and colours (r, g, b, a in 0..255) follow
    // the corners when given. Flushes first when the item cannot join the
    // current batch.
    void add(int mode, Shader* shader, const math::float3 positions[4], const math::float2* texCoords,
             const math::float4* colours, Image* image);
    // Draws and empties the current batch. An exception from the effect
    // leaves the batcher empty and enabled and reaches the caller.
    void flush();
    // Empties the current batch without drawing.
    void discard();

    // The image of the current batch, or null.
    Image* getImage() const { return m_image.get(); }
    Shader* getShader() const { return m_shader.get(); }
    int getMode() const { return m_mode; }
    // Vertices waiting in the current batch.
    int getVertexCount() const { return int(m_positions.size()); }
    bool isEnabled() const { return m_enabled; }

private:
    void clearBatch();

    Context::RenderState m_state;
    int m_mode;
    Context* m_context;
    lang::Ptr<Image> m_image;
    lang::Ptr<Shader> m_shader;
    std::vector<math::float3> m_positions;
    std::vector<math::float2> m_texCoords;
    std::vector<math::float4> m_colours;
    std::vector<float> m_saturations;
    bool m_mixedSaturation = false;
    bool m_enabled = true;
};

}  // namespace gr
