/*
 * Turns an effect reader's calls into live GL techniques, passes and linked programs inside one
 * GL_Shader. Calls must nest: technique, then pass, then its states and shaders, then linkPass.
 * The open technique and pass are the state that later calls act on, and a call without its parent
 * throws GraphicsException.
 */
#include "engine/gr/gles2/GL_EffectBuilder.h"

#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/GL_Shader.h"

namespace gr::gles2 {

void GL_EffectBuilder::clear() {
    m_pass = nullptr;
    m_technique = nullptr;
    m_shader.clear();
}

void GL_EffectBuilder::setProperty(const std::string& key, const std::string& value) {
    m_shader.setProperty(key, value);
}

void GL_EffectBuilder::setVector(const char* name, const math::float4& value) {
    m_shader.setVector(name, value);
}

void GL_EffectBuilder::addTechnique(const std::string& name) {
    m_technique = new GL_Technique(name);
    // A new technique starts with no open pass, so a state line before its first addPass throws
    // instead of altering the previous technique's pass.
    m_pass = nullptr;
    m_shader.addTechnique(m_technique);
}

void GL_EffectBuilder::addPass(const std::string& name) {
    if (!m_technique) throw GraphicsException(lang::Format("Pass {0} outside a technique", name));
    m_pass = new GL_Pass(name);
    m_technique->addPass(m_pass);
}

GL_Pass& GL_EffectBuilder::pass() {
    if (!m_pass) throw GraphicsException(lang::Format("No pass to build"));
    return *m_pass;
}

void GL_EffectBuilder::setPassState(const std::string& key, const std::string& value) {
    pass().setState(key, value);
}

void GL_EffectBuilder::compileVertexShader(const std::vector<char>& source, const std::string& fileName) {
    GL_Pass& p = pass();
    p.getProgram()->setVertexShader(GL_Shader_Platform::compileVertexShader(source, fileName));
}

void GL_EffectBuilder::compileFragmentShader(const std::vector<char>& source, const std::string& fileName) {
    GL_Pass& p = pass();
    p.getProgram()->setFragmentShader(GL_Shader_Platform::compileFragmentShader(source, fileName));
}

void GL_EffectBuilder::linkPass() {
    GL_Pass& p = pass();
    GL_Shader_Platform* program = p.getProgram();
    program->link(program->getVertexShader(), program->getFragmentShader());
    // Copied only after linking, so the pass's state carries the linked program. Dropping m_pass
    // then closes the pass.
    p.getState().program = program->getProgram();
    m_pass = nullptr;
}

}  // namespace gr::gles2
