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
// unless its usage is 4 (client arrays, the context's pooled primitives),
// one GL buffer per array (or one for interleaved storage) and one for the
// indices, filled on unlock after a LOCK_WRITE. render() draws between an
// effect's beginPass and endPass, with the attribute locations of the
// program of the current pass, and sorts the triangles first when the
// effect asks for it. Without either vertex-buffer extension every
// primitive uses client arrays.
class GL_Primitive : public DIPrimitive {
public:
    enum { USAGE_CLIENT_ARRAYS = 4 };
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

    // What the last primitive made found: a vertex-buffer extension named.
    static bool vertexBuffersSupported();
    // GL_POINTS ... GL_TRIANGLE_FAN; GL_POINTS for other values.
    static GLenum glMode(int type);

protected:
    void allocateStorage(const VertexFormat& format, int vertexCount, int indexCount) override;
    void freeStorage() override;

private:
    void sort();

    lang::WeakPtr<GL_Context> m_context;
    lang::Ptr<Shader> m_shader;
    int32_t m_type;
    int32_t m_lockFlags = 0;
    int32_t m_usage;
    GLuint m_indexBuffer = 0;
    GLuint m_vertexBuffers[VertexFormat::ATTRIBUTE_COUNT] = {};
};

}  // namespace gr::gles2
