#pragma once

#include <GLES2/gl2.h>

#include "engine/gr/DIPrimitive.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/WeakPtr.h"

namespace gr {
class Shader;
}

namespace gr::gles2 {

class GL_Context;

// The OpenGL ES 2 primitive: the in-memory arrays of gr::DIPrimitive plus,
// unless its usage is 4 (client arrays), one GL buffer per array (or one for
// interleaved storage) and one for the indices, filled on unlock after a
// LOCK_WRITE. render() draws between an effect's beginPass and endPass, with
// the attribute locations of the program of the current pass, and sorts the
// triangles first when the effect asks for it.
//
// Buffer objects are core in OpenGL ES 2, so every context has them. Usage 5
// (streamed, the context's pooled primitives, refilled every batch) uploads
// only the vertices up to vertexEnd and the indices up to indexEnd, into
// storage orphaned first, so a draw still reading the old contents never
// stalls the new upload; the other usages upload the whole arrays once per
// write.
class GL_Primitive : public DIPrimitive {
public:
    enum { USAGE_CLIENT_ARRAYS = 4, USAGE_STREAM = 5 };
    // Lock flag that keeps the index buffer as it is on unlock.
    enum { LOCK_KEEP_INDICES = 4 };

    GL_Primitive(GL_Context* context, int type, const VertexFormat& format, int vertexCount, int indexCount,
                 int usage);
    ~GL_Primitive() override;

    void lock(int lockFlags) override { m_lockFlags = lockFlags; }
    void unlock() override;
    void setShader(Shader* shader) override;
    // Throws gr::GraphicsException when no shader was set, when no effect
    // pass is current, or when the draw ranges do not fit the arrays.
    void render() override;
    PrimitiveType getPrimitiveType() const override { return PrimitiveType(m_type); }
    Shader* getShader() const override { return m_shader.get(); }

    int getUsage() const { return m_usage; }
    int getLockFlags() const { return m_lockFlags; }
    GLuint getIndexBuffer() const { return m_indexBuffer; }
    GLuint getVertexBuffer(int attribute) const {
        return attribute >= 0 && attribute < VertexFormat::ATTRIBUTE_COUNT ? m_vertexBuffers[attribute] : 0;
    }

    // GL_POINTS ... GL_TRIANGLE_FAN; GL_POINTS for other values.
    static GLenum glMode(int type);

protected:
    void allocateStorage(const VertexFormat& format, int vertexCount, int indexCount) override;
    void freeStorage() override;

private:
    void sort();
    // Sends the arrays to the buffers: streamed, the first vertices and
    // indices; otherwise the whole arrays.
    void upload(int vertices, int indices, bool withIndices);

    lang::WeakPtr<GL_Context> m_context;
    lang::Ptr<Shader> m_shader;
    int32_t m_type;
    int32_t m_lockFlags = 0;
    int32_t m_usage;
    GLuint m_indexBuffer = 0;
    GLuint m_vertexBuffers[VertexFormat::ATTRIBUTE_COUNT] = {};
    // What the buffers hold since the last upload (streamed usage).
    int32_t m_uploadedVertices = 0;
    int32_t m_uploadedIndices = 0;
};

}  // namespace gr::gles2
