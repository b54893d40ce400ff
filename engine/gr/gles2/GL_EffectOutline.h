#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/gr/EffectBuilder.h"
#include "engine/gr/EffectProperties.h"
#include "engine/gr/gles2/GL_State.h"

namespace gr::gles2 {

// An effect builder that keeps the structure of an effect without a GL
// context: techniques, passes, their render states (checked as GL_State
// checks them), the shader files with their preprocessed sources, and the
// effect properties (checked as the shader checks them). Nothing is
// compiled; the effect-file fuzz target and the reader's tests run on it.
class GL_EffectOutline : public EffectBuilder {
public:
    struct Pass {
        std::string name;
        GL_State state;
        std::vector<std::pair<std::string, std::string>> stateLines;
        std::string vertexShader, pixelShader;  // file names
        std::string vertexSource, pixelSource;  // without the terminating NUL
        bool linked = false;
    };
    struct Technique {
        std::string name;
        std::vector<Pass> passes;
    };

    void clear() override;
    void setProperty(const std::string& key, const std::string& value) override { properties.set(key, value); }
    void setVector(const char* name, const math::float4& value) override;
    void addTechnique(const std::string& name) override;
    void addPass(const std::string& name) override;
    void setPassState(const std::string& key, const std::string& value) override;
    void compileVertexShader(const std::vector<char>& source, const std::string& fileName) override;
    void compileFragmentShader(const std::vector<char>& source, const std::string& fileName) override;
    void linkPass() override;

    std::vector<Technique> techniques;
    EffectProperties properties;
    std::vector<std::pair<std::string, math::float4>> vectors;

private:
    Pass& pass();
};

}  // namespace gr::gles2
