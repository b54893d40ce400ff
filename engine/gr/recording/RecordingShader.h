/*
 * Declares a shader that stores parameters by name and reports its passes to a context. The
 * setters and getters share one ShaderParameters, so a test can read back what the code under test
 * has set. The selected technique and the validity flag change together in setTechnique, and
 * begin() consults both.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/gr/Shader.h"
#include "engine/gr/ShaderParameters.h"
#include "engine/lang/WeakPtr.h"

namespace gr {

class RecordingContext;

// An effect of the recording context: the techniques given (one pass each,
// "Default" unless told otherwise) and the parameter values, kept as the GL
// effect keeps them. begin, beginPass and endPass are recorded with the
// shader's name as subject.
class RecordingShader : public Shader {
public:
    RecordingShader(RecordingContext* context, const std::string& name,
                    std::vector<std::string> techniques = {"Default"});

    // Returns a new object as a raw pointer, to be put into a Ptr by the caller.
    Shader* clone() const override;
    bool setTechnique(const char* name) override;
    bool hasTechnique(const char* name) const override;
    using Shader::setFloat;
    using Shader::setMatrix;
    using Shader::setTexture;
    using Shader::setVector;
    void setTexture(const char* name, BaseTexture* texture) override { m_parameters.setTexture(name, texture); }
    void setMatrix(const char* name, const math::float4x4& value) override { m_parameters.setMatrix(name, value); }
    // The semantic is turned into its parameter name first, so the matrices are stored under the
    // same kind of key as those set by name.
    void setMatrixArray(ParamType semantic, const math::float4x4* const* matrices, int count) override {
        m_parameters.setMatrixArray(getParamName(semantic), matrices, count);
    }
    void setVector(const char* name, const math::float4& value) override { m_parameters.setVector(name, value); }
    void setFloat(const char* name, float value) override { m_parameters.setFloat(name, value); }
    BaseTexture* getTexture(const char* name) const override { return m_parameters.getTexture(name); }
    math::float4x4 getMatrix(const char* name) const override { return m_parameters.getMatrix(name); }
    math::float4 getVector(const char* name) const override { return m_parameters.getVector(name); }
    float getFloat(const char* name) const override { return m_parameters.getFloat(name); }
    int begin() override;
    void beginPass(int pass) override;
    void endPass() override;
    // Adds no record, so a pass sequence finishes with "endPass".
    void end() override {}
    void setName(const std::string& name) override { m_name = name; }
    void setSortMode(SortMode mode) override { m_sortMode = mode; }
    // Keep the priority within -128 to 127, because it is narrowed to eight bits.
    void setPriority(int priority) { m_priority = int8_t(priority); }
    int getPriority() const override { return m_priority; }
    SortMode getSortMode() const override { return m_sortMode; }
    bool isValid() const override { return m_valid; }
    const std::string& getName() const override { return m_name; }
    const ShaderParameters& getParameters() const { return m_parameters; }

private:
    // A shader may outlive its context. Its methods then still work and begin() still returns its
    // pass count, but nothing is recorded.
    lang::WeakPtr<RecordingContext> m_context;
    std::string m_name;
    std::vector<std::string> m_techniques;
    ShaderParameters m_parameters;
    SortMode m_sortMode = SORT_NONE;
    int8_t m_priority = 0;
    // Index into m_techniques. Starting at 0 with m_valid true makes the first technique usable
    // without a call to setTechnique; begin() still checks the index against the size, which
    // covers an empty list.
    int m_technique = 0;
    bool m_valid = true;
};

}  // namespace gr
