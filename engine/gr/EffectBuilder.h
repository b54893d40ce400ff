#pragma once

#include <string>
#include <vector>

#include "engine/math/float4.h"

namespace gr {

// What the effect-file reader builds through: a back end turns these calls
// into techniques, passes, render states and compiled programs. Every call
// may throw a lang::Exception, which the reader reports as an effect error.
class EffectBuilder {
public:
    virtual ~EffectBuilder() = default;

    // Drops every technique (the reader calls it before it starts).
    virtual void clear() = 0;
    // An effect property "name = value ;" at file level.
    virtual void setProperty(const std::string& key, const std::string& value) = 0;
    // A vector parameter (the ENABLE_MOVEUV define sets "TEX0_OFFSET").
    virtual void setVector(const char* name, const math::float4& value) = 0;
    virtual void addTechnique(const std::string& name) = 0;
    // A pass of the technique added last.
    virtual void addPass(const std::string& name) = 0;
    // A render-state line of the current pass.
    virtual void setPassState(const std::string& key, const std::string& value) = 0;
    // Source text ending in a NUL byte, for the current pass.
    virtual void compileVertexShader(const std::vector<char>& source, const std::string& fileName) = 0;
    virtual void compileFragmentShader(const std::vector<char>& source, const std::string& fileName) = 0;
    // Links the current pass's two shaders (both were compiled).
    virtual void linkPass() = 0;
};

}  // namespace gr
