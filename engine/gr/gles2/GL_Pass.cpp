/*
 * Makes a pass's program the current program object, which GL_Primitive::render looks up, and
 * applies the pass's render state; after end() a draw finds no program and throws.
 */
#include "engine/gr/gles2/GL_Pass.h"

#include "engine/gr/gles2/GL_StateCache.h"

namespace gr::gles2 {

GL_Pass::GL_Pass(const std::string& name) : m_name(name), m_program(new GL_Shader_Platform()) {}

GL_Pass::GL_Pass(const GL_Pass& other)
    : lang::Object(), m_state(other.m_state), m_name(other.m_name), m_program(other.m_program) {}

void GL_Pass::begin() const {
    GL_StateCache::currentProgramObject() = m_program.get();
    m_state.begin(false);
}

void GL_Pass::end() const {
    GL_StateCache::currentProgramObject() = nullptr;
}

}  // namespace gr::gles2
