/*
 * Imitates a device draw by adding to the context's statistics and then recording the ranges used.
 */
#include "engine/gr/recording/RecordingPrimitive.h"

#include "engine/gr/recording/RecordingContext.h"

namespace gr {

RecordingPrimitive::RecordingPrimitive(RecordingContext* context, int type, const VertexFormat& format,
                                       int vertexCount, int indexCount, int usage)
    : m_context(context), m_type(PrimitiveType(type)), m_usage(usage) {
    initialize(format, vertexCount, indexCount);
}

void RecordingPrimitive::render() {
    // Comes before the context is looked up, so the ranges are checked even when the context is
    // gone.
    checkDrawRanges();
    RecordingContext* c = m_context.get();
    if (!c) return;
    const int vertices = getVertexEnd() - getVertexBegin();
    const int indices = getIndexEnd() - getIndexBegin();
    Context::Statistics& s = c->statistics;
    s.vertices += vertices;
    // With an index buffer the triangles follow from the indices: 12 give 4. Without one, 6
    // vertices count as 2 triangles in a list and 4 in the other types.
    if (getMaxIndices() != 0)
        s.triangles += indices / 3;
    else
        s.triangles += m_type == PRIMITIVE_TRIANGLE_LIST ? vertices / 3 : vertices - 2;
    s.drawCalls += 1;
    c->record("render", m_shader ? m_shader->getName() : std::string(), "",
              {float(m_type), float(getVertexBegin()), float(getVertexEnd()), float(getIndexBegin()),
               float(getIndexEnd())});
}

}  // namespace gr
