/*
 * Copies a technique by cloning each pass, so changing a pass in the copy leaves the original's
 * unchanged.
 */
#include "engine/gr/gles2/GL_Technique.h"

namespace gr::gles2 {

GL_Technique::GL_Technique(const GL_Technique& other) : lang::Object(), m_name(other.m_name) {
    m_passes.reserve(other.m_passes.size());
    for (const lang::Ptr<GL_Pass>& pass : other.m_passes) m_passes.emplace_back(new GL_Pass(*pass));
}

}  // namespace gr::gles2
