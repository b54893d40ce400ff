/*
 * Gathers quads and lines that share drawing state and draws them with one primitive. add appends
 * vertices to parallel arrays and first calls flush when the new shape does not fit the waiting
 * batch. flush copies the arrays into a dynamic primitive, sets the shader's parameters from the
 * state saved with the batch's first shape, and renders each pass. Whoever adds shapes must call
 * flush after the last one, since add draws only on a change of state.
 */
#include "engine/gr/RenderBatcher.h"

#include "engine/gr/Image.h"
#include "engine/gr/LockScope.h"
#include "engine/gr/Primitive.h"
#include "engine/gr/Shader.h"
#include "engine/gr/Texture.h"

namespace gr {

namespace {

// The corners of a quad as two triangles.
constexpr int kQuadCorners[6] = {0, 1, 2, 2, 1, 3};
constexpr int kLineCorners[2] = {0, 1};

}  // namespace

// The mode is only a starting value: add replaces it whenever it begins a new batch.
RenderBatcher::RenderBatcher(Context* context, int mode) : m_mode(mode), m_context(context) {}

RenderBatcher::~RenderBatcher() = default;

void RenderBatcher::add(int mode, Shader* shader, const math::float3 positions[4], const math::float2* texCoords,
                        const math::float4* colours, Image* image) {
    if (mode == MODE_IMAGES) m_context->statistics.batchedImages += 1;
    const Context::RenderState& s = m_context->getRenderState();
    // The colour test is true when just one of the new shape and the batch has colours, which
    // keeps the colour array either empty or as long as the positions. Saturation is left out on
    // purpose of this comparison, as it can vary per vertex.
    if (!m_positions.empty() &&
        (image != m_image.get() || shader != m_shader.get() || mode != m_mode || s.clip != m_state.clip ||
         s.alpha != m_state.alpha || (colours != nullptr) == m_colours.empty() || s.world != m_state.world))
        flush();
    // The state is copied because the context's render state may have changed by the time the
    // batch is drawn.
    if (m_positions.empty()) {
        m_mode = mode;
        m_shader = shader;
        m_image = image;
        m_state = s;
        m_mixedSaturation = false;
    }
    // Compared with the first shape's value: saturations 1, 1, 0.5 set the flag at the third
    // shape. Every vertex stores its saturation from the start, so the earlier ones already have
    // theirs.
    if (s.saturation != m_state.saturation) m_mixedSaturation = true;
    // Lines read only the first two entries of the arrays; a quad turns its four into six
    // vertices, so three quads make 18.
    const int* corners = mode == MODE_LINES ? kLineCorners : kQuadCorners;
    const int count = mode == MODE_LINES ? 2 : 6;
    for (int i = 0; i < count; ++i) {
        const int c = corners[i];
        m_positions.push_back(positions[c]);
        if (texCoords) m_texCoords.push_back(texCoords[c]);
        if (colours) m_colours.push_back(colours[c]);
        m_saturations.push_back(s.saturation);
    }
}

void RenderBatcher::clearBatch() {
    m_positions.clear();
    m_texCoords.clear();
    m_colours.clear();
    m_saturations.clear();
    m_mixedSaturation = false;
    m_image = nullptr;
    m_shader = nullptr;
}

// Drops the waiting shapes without drawing them; a flush reached while clearing returns at once
// because the batcher is disabled.
void RenderBatcher::discard() {
    m_enabled = false;
    clearBatch();
    m_enabled = true;
}

void RenderBatcher::flush() {
    if (!m_enabled || (!m_image && !m_shader)) return;
    if (m_mode == MODE_IMAGES) m_context->statistics.imageBatches += 1;
    // Blocks a nested flush while this one is still reading the arrays.
    m_enabled = false;
    // Empties the batch and enables the batcher again when the flush ends,
    // also through an exception, so that later frames still draw.
    struct Done {
        RenderBatcher* batcher;
        ~Done() {
            batcher->clearBatch();
            batcher->m_enabled = true;
        }
    } done{this};
    // Returning here still empties the batch, through done.
    if (m_positions.empty() || !m_shader) return;

    const int count = int(m_positions.size());
    VertexFormat format;
    format.setPosition(VertexFormat::FLOAT3);
    if (!m_texCoords.empty()) format.setDataType(VertexFormat::DT_TEX0, VertexFormat::FLOAT2);
    // The colours are handed over as FLOAT4 in either case; only the stored type differs, and
    // setVertexData converts.
    if (!m_colours.empty()) {
        const int platform = m_context->getPlatformType();
        format.setDiffuse(platform == Context::PLATFORM_DX11 || platform == Context::PLATFORM_XNA
                              ? VertexFormat::FLOAT4
                              : VertexFormat::BYTE4);
    }
    if (m_mixedSaturation) format.setDataType(VertexFormat::DT_TEX1, VertexFormat::FLOAT1);
    Primitive* primitive =
        m_context->getDynamicPrimitive(m_mode == MODE_LINES ? Primitive::PRIMITIVE_LINE_LIST
                                                            : Primitive::PRIMITIVE_TRIANGLE_LIST,
                                       format, count, 0);
    {
        // The inner block ends the lock before the primitive is rendered.
        LockScope lock(primitive, ContextObject::LOCK_WRITE);
        primitive->setVertexData(VertexFormat::DT_POSITION, 0, m_positions.data(), VertexFormat::FLOAT3, count);
        if (!m_texCoords.empty())
            primitive->setVertexData(VertexFormat::DT_TEX0, 0, m_texCoords.data(), VertexFormat::FLOAT2,
                                     int(m_texCoords.size()));
        if (!m_colours.empty())
            primitive->setVertexData(VertexFormat::DT_DIFFUSE, 0, m_colours.data(), VertexFormat::FLOAT4,
                                     int(m_colours.size()));
        if (m_mixedSaturation)
            primitive->setVertexData(VertexFormat::DT_TEX1, 0, m_saturations.data(), VertexFormat::FLOAT1, count);
        primitive->setVertexBegin(0);
        primitive->setVertexEnd(count);
    }

    // Uses the saved state, not the current one: add calls flush after the context has already
    // moved on to the next shape's state.
    m_context->setScissor(m_state.clip);
    Shader* shader = m_shader.get();
    shader->setFloat("ALPHA_FACTOR", m_state.alpha);
    shader->setFloat("COLOR_SATURATION", m_state.saturation);
    shader->setFloat("SATURATION_PER_VERTEX", m_mixedSaturation ? 1.0f : 0.0f);
    if (m_image) shader->setTexture("BASEMAP", m_image->getTexture());
    primitive->setShader(shader);

    const int passes = shader->begin();
    // View and projection are read now and not compared in add, so waiting shapes take whatever is
    // set at flush time.
    const math::float4x4& view = m_context->getViewTransform();
    const math::float4x4& projection = m_context->getProjectionTransform();
    math::float4x4 total;
    math::mul4x4(total, projection, view);
    // The output is also an input here, so mul4x4 must allow that.
    math::mul4x4(total, total, m_state.world);
    shader->setMatrix(Shader::PARAM_WORLDTM, m_state.world);
    shader->setMatrix(Shader::PARAM_VIEWTM, view);
    shader->setMatrix(Shader::PARAM_PROJTM, projection);
    shader->setMatrix(Shader::PARAM_TOTALTM, total);
    // Declared after done, so it is destroyed first: end runs while m_shader still holds the
    // shader.
    struct EndShader {
        Shader* shader;
        ~EndShader() { shader->end(); }
    } end{shader};
    for (int i = 0; i < passes; ++i) {
        shader->beginPass(i);
        // A failed render closes its pass before the exception goes on, which keeps the order
        // endPass, end, clearBatch.
        try {
            primitive->render();
        } catch (...) {
            shader->endPass();
            throw;
        }
        shader->endPass();
    }
}

}  // namespace gr
