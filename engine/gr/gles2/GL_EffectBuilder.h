#pragma once

#include <string>
#include <vector>

#include "engine/gr/EffectBuilder.h"
#include "engine/gr/gles2/GL_Pass.h"
#include "engine/gr/gles2/GL_Technique.h"
#include "engine/lang/Ptr.h"

namespace gr::gles2 {

class GL_Shader;

// Builds a GL_Shader from the effect reader's calls: techniques and passes
// in file order, render-state lines into the pass's GL_State, shaders
// compiled into the pass's program object (which owns and deletes them, also
// when the effect fails half way) and linked at the pass's end.
class GL_EffectBuilder : public EffectBuilder {
public:
    explicit GL_EffectBuilder(GL_Shader& shader) : m_shader(shader) {}

    void clear() override;
    void setProperty(const std::string& key, const std::string& value) override;
    void setVector(const char* name, const math::float4& value) override;
    void addTechnique(const std::string& name) override;
    void addPass(const std::string& name) override;
    void setPassState(const std::string& key, const std::string& value) override;
    void compileVertexShader(const std::vector<char>& source, const std::string& fileName) override;
    void compileFragmentShader(const std::vector<char>& source, const std::string& fileName) override;
    void linkPass() override;

private:
    GL_Pass& pass();

    GL_Shader& m_shader;
    lang::Ptr<GL_Technique> m_technique;
    lang::Ptr<GL_Pass> m_pass;
};

}  // namespace gr::gles2
