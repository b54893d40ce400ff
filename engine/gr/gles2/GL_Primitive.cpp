/*
 * Keeps vertex and index arrays in memory, copies them into GL buffers and draws them with the
 * program of the current effect pass. A write goes lock, change the arrays, unlock, and unlock
 * hands them to upload unless the usage is client arrays. render then checks the ranges, sorts if
 * the effect asks for it, tops up streamed buffers, points the program's attributes at the data
 * and issues one draw call. It relies on two things set beforehand: the shader given to setShader,
 * and the program that GL_Pass::begin puts in GL_StateCache.
 */
#include "engine/gr/gles2/GL_Primitive.h"

#include <algorithm>
#include <cstdint>

#include "engine/gr/GraphicsException.h"
#include "engine/gr/LockScope.h"
#include "engine/gr/Shader.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_Shader_Platform.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/gr/gles2/gl.h"

namespace gr::gles2 {

namespace {

// GL type and normalisation of an attribute by its data type's component size.
void attributeType(int attribute, VertexFormat::DataType type, GLenum& glType, GLboolean& normalised) {
    // Two-byte components are not scaled, so a short of 300 reaches the program as 300.0. One-byte
    // components are: unsigned for the diffuse colour, where 255 becomes 1.0, and signed for the
    // rest, where 127 becomes 1.0.
    switch (getComponentSize(type)) {
        case 4:
            glType = GL_FLOAT;
            normalised = GL_FALSE;
            return;
        case 2:
            glType = GL_SHORT;
            normalised = GL_FALSE;
            return;
        default:
            glType = attribute == VertexFormat::DT_DIFFUSE ? GL_UNSIGNED_BYTE : GL_BYTE;
            normalised = GL_TRUE;
            return;
    }
}

}  // namespace

GLenum GL_Primitive::glMode(int type) {
    switch (type) {
        case PRIMITIVE_LINE_LIST: return GL_LINES;
        case PRIMITIVE_LINE_STRIP: return GL_LINE_STRIP;
        case PRIMITIVE_TRIANGLE_LIST: return GL_TRIANGLES;
        case PRIMITIVE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
        case PRIMITIVE_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
        default: return GL_POINTS;
    }
}

GL_Primitive::GL_Primitive(GL_Context* context, int type, const VertexFormat& format, int vertexCount,
                           int indexCount, int usage)
    : m_context(context), m_type(type), m_usage(usage) {
    VertexFormat aligned = format;
    aligned.setAttributeAlignment(4);
    // m_usage must be set before any storage is allocated, because allocateStorage reads it to
    // decide whether to create buffers.
    initialize(aligned, vertexCount, indexCount);
}

GL_Primitive::~GL_Primitive() {
    // Called here because a virtual call from the base destructor would no longer reach this
    // class's override, and the GL buffers would stay allocated.
    freeStorage();
}

void GL_Primitive::allocateStorage(const VertexFormat& format, int vertexCount, int indexCount) {
    DIPrimitive::allocateStorage(format, vertexCount, indexCount);
    if (m_usage == USAGE_CLIENT_ARRAYS) return;
    // Only names are created here; the buffers get their storage from the first upload. Without
    // indices the name stays 0, which upload takes as nothing to send.
    if (indexCount > 0) gl::GenBuffers(1, &m_indexBuffer);
    if (isInterleaved()) {
        // Interleaved storage uses slot 0 whichever attribute comes first in the format; separate
        // arrays use the slot of their own attribute.
        gl::GenBuffers(1, &m_vertexBuffers[0]);
        return;
    }
    for (int a = 0; a < VertexFormat::ATTRIBUTE_COUNT; ++a)
        if (format.hasAttribute(a)) gl::GenBuffers(1, &m_vertexBuffers[a]);
}

void GL_Primitive::freeStorage() {
    DIPrimitive::freeStorage();
    m_uploadedVertices = m_uploadedIndices = 0;
    if (m_indexBuffer) {
        // GL may hand out a deleted name again, so the state cache drops it before the deletion
        // and cannot mistake a new buffer for this one.
        GL_StateCache::forgetBuffer(m_indexBuffer);
        gl::DeleteBuffers(1, &m_indexBuffer);
        m_indexBuffer = 0;
    }
    for (GLuint& buffer : m_vertexBuffers) {
        if (!buffer) continue;
        GL_StateCache::forgetBuffer(buffer);
        gl::DeleteBuffers(1, &buffer);
        buffer = 0;
    }
}

void GL_Primitive::setShader(Shader* shader) {
    m_shader = shader;
}

void GL_Primitive::unlock() {
    // The flags are taken and cleared first, so an unlock without a new lock finds 0 and uploads
    // nothing, as does one after a read-only lock.
    const int flags = m_lockFlags;
    m_lockFlags = 0;
    if (m_usage == USAGE_CLIENT_ARRAYS || !(flags & ContextObject::LOCK_WRITE)) return;
    if (m_usage == USAGE_STREAM) {
        // The range ends are only checked in render, so they are clamped here to keep the copy
        // inside the arrays.
        upload(std::clamp(getVertexEnd(), 0, getMaxVertices()), std::clamp(getIndexEnd(), 0, getMaxIndices()),
               !(flags & LOCK_KEEP_INDICES));
    } else {
        upload(getMaxVertices(), getMaxIndices(), !(flags & LOCK_KEEP_INDICES));
    }
}

void GL_Primitive::upload(int vertices, int indices, bool withIndices) {
    const bool stream = m_usage == USAGE_STREAM;
    // Streamed storage keeps its full size, so orphaning it never reallocates
    // on the application's side; only the used bytes are copied.
    auto send = [stream](GLenum target, GLuint buffer, GLsizeiptr capacity, GLsizeiptr used, const void* data) {
        GL_StateCache::bindBuffer(target, buffer);
        // With a stride of 24, room for 1000 vertices and 40 in use, a streamed upload allocates
        // 24000 bytes and copies 960.
        if (stream) {
            gl::BufferData(target, capacity, nullptr, GL_STREAM_DRAW);
            if (used > 0) gl::BufferSubData(target, 0, used, data);
        } else {
            gl::BufferData(target, capacity, data, GL_STATIC_DRAW);
        }
        GL_StateCache::bindBuffer(target, 0);
    };
    // When the indices are kept, m_uploadedIndices stays as it was too, since it describes what
    // the index buffer holds. An index is 16 bits, hence the factor 2.
    if (withIndices && m_indexBuffer) {
        uint16_t* data = nullptr;
        getIndexArray(&data, nullptr);
        send(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer, GLsizeiptr(getMaxIndices()) * 2, GLsizeiptr(indices) * 2, data);
        m_uploadedIndices = indices;
    }
    const VertexFormat& format = getVertexFormat();
    for (int a = 0; a < VertexFormat::ATTRIBUTE_COUNT; ++a) {
        if (!format.hasAttribute(a)) continue;
        void* data = nullptr;
        int stride = 0;
        getVertexArray(a, &data, &stride);
        const GLuint buffer = isInterleaved() ? m_vertexBuffers[0] : m_vertexBuffers[a];
        send(GL_ARRAY_BUFFER, buffer, GLsizeiptr(stride) * getMaxVertices(), GLsizeiptr(stride) * vertices, data);
        // Interleaved storage is one array, uploaded from its first attribute.
        if (isInterleaved()) break;
    }
    // For streamed usage render compares these counts with the draw range and uploads again when
    // the range reaches past them.
    m_uploadedVertices = vertices;
}

void GL_Primitive::sort() {
    // Relies on render having checked that a shader is set. Only triangle lists are reordered,
    // because triangles in strips and fans share vertices with their neighbours.
    const int sortMode = m_shader->getSortMode();
    if (sortMode == Shader::SORT_NONE || m_type != PRIMITIVE_TRIANGLE_LIST) return;
    const int count = getMaxIndices() > 0 ? getMaxIndices() : getMaxVertices();
    if (count < 3) return;
    GL_Context* context = m_context.get();
    if (!context) return;
    SortInputs& in = context->getSortInputs();
    // Locked for writing, so that unlock uploads the reordered indices.
    LockScope scope(this, ContextObject::LOCK_READ | ContextObject::LOCK_WRITE);
    // An empty bone list is passed as null, not as a pointer to an empty vector.
    const std::vector<math::float4x4>* bones = in.boneMatrices.empty() ? nullptr : &in.boneMatrices;
    switch (sortMode) {
        case Shader::SORT_BACKTOFRONT:
            sortBackToFront(in.cameraPosition, in.worldTransform, bones, in.workBuffer);
            break;
        case Shader::SORT_FRONTTOBACK:
            sortFrontToBack(in.cameraPosition, in.worldTransform, bones, in.workBuffer);
            break;
        case Shader::SORT_INSIDEOUT:
            sortInsideOut(in.workBuffer);
            break;
        case Shader::SORT_OUTSIDEIN:
            sortOutsideIn(in.workBuffer);
            break;
        default:
            break;
    }
}

void GL_Primitive::render() {
    if (!m_shader) throw GraphicsException(lang::Format("Primitive drawn without a shader"));
    GL_Shader_Platform* program = GL_StateCache::currentProgramObject();
    if (!program) throw GraphicsException(lang::Format("Primitive drawn outside an effect pass"));
    // Comes before the streamed upload below, which passes the range ends on without clamping
    // them.
    checkDrawRanges();
    // Must precede the attribute setup, because its unlock uploads and leaves buffer 0 bound. It
    // also refreshes the uploaded counts tested next.
    sort();

    const bool buffers = m_usage != USAGE_CLIENT_ARRAYS;
    // A streamed primitive whose draw range grew after its upload sends the rest now.
    if (m_usage == USAGE_STREAM &&
        (getVertexEnd() > m_uploadedVertices || (getMaxIndices() > 0 && getIndexEnd() > m_uploadedIndices)))
        upload(getVertexEnd(), getMaxIndices() > 0 ? getIndexEnd() : 0, true);
    // Client arrays need buffer 0 bound: with a buffer bound, GL would read the address given to
    // VertexAttribPointer as an offset into it.
    if (!buffers)
        GL_StateCache::bindBuffer(GL_ARRAY_BUFFER, 0);
    else if (isInterleaved())
        GL_StateCache::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[0]);

    const VertexFormat& format = getVertexFormat();
    GLuint enabled[VertexFormat::ATTRIBUTE_COUNT];
    int enabledCount = 0;
    uint8_t* first = nullptr;
    // Finds the address of the first attribute present, which is where upload starts copying
    // interleaved storage, so offsets taken from it match the buffer.
    for (int a = 0; a < VertexFormat::ATTRIBUTE_COUNT && !first; ++a) {
        if (!format.hasAttribute(a)) continue;
        void* data = nullptr;
        getVertexArray(a, &data, nullptr);
        first = static_cast<uint8_t*>(data);
    }
    for (int a = 0; a < VertexFormat::ATTRIBUTE_COUNT; ++a) {
        if (!format.hasAttribute(a)) continue;
        const int location = program->getAttributeLocation(a);
        if (location < 0) continue;
        void* data = nullptr;
        int stride = 0;
        getVertexArray(a, &data, &stride);
        const void* pointer = data;
        if (buffers) {
            if (isInterleaved()) {
                // An attribute whose data starts 12 bytes after the first one gets the pointer
                // value 12, a byte offset into the bound buffer.
                pointer = reinterpret_cast<const void*>(static_cast<uint8_t*>(data) - first);
            } else {
                // VertexAttribPointer records the buffer bound at the time of the call, so each
                // separate array is bound before its pointer is set and starts at offset 0.
                GL_StateCache::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[a]);
                pointer = nullptr;
            }
        }
        const VertexFormat::DataType type = format.getDataType(a);
        GLenum glType;
        GLboolean normalised;
        attributeType(a, type, glType, normalised);
        gl::EnableVertexAttribArray(GLuint(location));
        gl::VertexAttribPointer(GLuint(location), getComponentCount(type), glType, normalised, stride, pointer);
        enabled[enabledCount++] = GLuint(location);
    }
    // An attribute the program reads and the vertices lack takes a fixed
    // value, whatever an earlier draw (of any program) left at its location:
    // a vertex without a colour of its own is white, the rest (0, 0, 0, 1).
    // Always set with four components, so that the driver sees the same
    // vertex layout at every draw and compiles no new variant of its vertex
    // processing mid-game (Mesa's software driver does, for the one frame).
    for (int a = 0; a < VertexFormat::ATTRIBUTE_COUNT; ++a) {
        if (format.hasAttribute(a)) continue;
        const int location = program->getAttributeLocation(a);
        if (location < 0) continue;
        if (a == VertexFormat::DT_DIFFUSE)
            gl::VertexAttrib4f(GLuint(location), 1.0f, 1.0f, 1.0f, 1.0f);
        else
            gl::VertexAttrib4f(GLuint(location), 0.0f, 0.0f, 0.0f, 1.0f);
    }

    Context::Statistics* stats = nullptr;
    if (GL_Context* context = m_context.get()) stats = &context->statistics;
    const GLenum mode = glMode(m_type);
    // The capacity decides, not the current range, so an indexed primitive with an empty index
    // range does not fall back to DrawArrays.
    if (getMaxIndices() != 0) {
        uint16_t* indices = nullptr;
        getIndexArray(&indices, nullptr);
        const int begin = getIndexBegin(), end = getIndexEnd();
        const void* start = nullptr;
        if (buffers) {
            GL_StateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
            // The start is a byte offset into the index buffer: a range from 6 to 18 starts at
            // byte 12 and draws 12 indices, or 4 triangles of a list.
            start = reinterpret_cast<const void*>(uintptr_t(begin) * 2);
        } else {
            GL_StateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            start = indices + begin;
        }
        gl::DrawElements(mode, end - begin, GL_UNSIGNED_SHORT, start);
        if (stats) {
            stats->vertices += getVertexEnd() - getVertexBegin();
            stats->triangles += (end - begin) / 3;
            stats->drawCalls += 1;
        }
    } else {
        if (GL_StateCache::current().elementArrayBuffer) GL_StateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        const int count = getVertexEnd() - getVertexBegin();
        gl::DrawArrays(mode, getVertexBegin(), count);
        if (stats) {
            stats->vertices += count;
            stats->triangles += m_type == PRIMITIVE_TRIANGLE_LIST ? count / 3 : count - 2;
            stats->drawCalls += 1;
        }
    }
    // Attribute arrays stay enabled across programs, so leaving them on would let a later draw
    // fetch from this primitive's data.
    for (int i = 0; i < enabledCount; ++i) gl::DisableVertexAttribArray(enabled[i]);
}

}  // namespace gr::gles2
