#pragma once

#include <string>
#include <vector>

#include "engine/gr/EffectReader.h"
#include "engine/gr/Shader.h"
#include "engine/gr/ShaderParameters.h"
#include "engine/gr/SortInputs.h"
#include "engine/gr/gles2/GL_Technique.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
}

namespace gr::gles2 {

// An effect of the GL back end: techniques of passes (render state plus
// linked program) read from an effect file, and parameter values by name
// that each pass uploads to its program when it begins (a GLSL uniform is
// bound to a semantic by bearing its name: WORLDTM, TOTALTM ...). Textures
// named in parameters are held by counted references; at most eight, the
// texture at position k of the list going to texture unit k.
class GL_Shader : public Shader {
public:
    // Reads the effect file at fileName; name is its base name (the key of
    // the context's effect cache). Throws what loading throws.
    // context may be null (nothing is flushed then); sorting receives the
    // sort inputs of a sorting effect and may be null.
    GL_Shader(Context* context, const std::string& name, const std::string& fileName, int flags,
              SortInputs* sorting = nullptr, EffectReader::FileLoader loader = EffectReader::readBundleFile);
    ~GL_Shader() override;

    Shader* clone() const override;
    bool setTechnique(const char* name) override;
    bool hasTechnique(const char* name) const override;

    using Shader::setFloat;
    using Shader::setMatrix;
    using Shader::setTexture;
    using Shader::setVector;
    // Throws gr::GraphicsException when the texture would be a ninth one.
    void setTexture(const char* name, BaseTexture* texture) override;
    void setMatrix(ParamType semantic, const math::float4x4& value) override;
    void setMatrix(const char* name, const math::float4x4& value) override;
    void setMatrixArray(ParamType semantic, const math::float4x4* const* matrices, int count) override;
    void setMatrixArray(const char* name, const math::float4x4* const* matrices, int count);
    void setVector(ParamType semantic, const math::float4& value) override;
    void setVector(const char* name, const math::float4& value) override;
    void setFloat(const char* name, float value) override;
    BaseTexture* getTexture(const char* name) const override;
    math::float4x4 getMatrix(const char* name) const override;
    math::float4 getVector(const char* name) const override;
    float getFloat(const char* name) const override;

    // 0 when invalid (or the technique has no passes); otherwise flushes the
    // context's batcher and returns the pass count.
    int begin() override;
    // Applies the pass's render state and program, then uploads every
    // parameter: floats, vectors, matrices, textures, matrix arrays.
    void beginPass(int pass) override;
    void endPass() override;
    void end() override {}

    void setName(const std::string& name) override { m_name = name; }
    void setSortMode(SortMode mode) override { m_sortMode = mode; }
    int getPriority() const override { return m_priority; }
    SortMode getSortMode() const override { return SortMode(m_sortMode); }
    bool isValid() const override { return m_valid; }
    const std::string& getName() const override { return m_name; }

    // Used by the effect reader.
    void clear();
    void addTechnique(const lang::Ptr<GL_Technique>& technique) { m_techniques.push_back(technique); }
    void setFileName(const std::string& fileName) { m_fileName = fileName; }
    // "priority" and "sort" (EffectProperties).
    void setProperty(const std::string& key, const std::string& value);
    // After a successful read: valid, technique 0 selected.
    void markLoaded();

    const std::string& getFileName() const { return m_fileName; }
    int getFlags() const { return m_flags; }
    const std::vector<lang::Ptr<GL_Technique>>& getTechniques() const { return m_techniques; }
    // The selected technique, or null.
    GL_Technique* getCurrentTechnique() const;
    const ShaderParameters& getParameters() const { return m_parameters; }

private:
    GL_Shader(const GL_Shader& other);

    Context* m_context;
    SortInputs* m_sorting;
    std::vector<lang::Ptr<GL_Technique>> m_techniques;
    std::string m_name;
    std::string m_fileName;
    int32_t m_flags;
    int32_t m_sortMode = SORT_NONE;
    int8_t m_priority = 0;
    int m_technique = 0;  // -1: none
    GL_Pass* m_currentPass = nullptr;
    bool m_valid = false;
    ShaderParameters m_parameters;
};

// Reads the effect at path into shader (clearing it first); on success the
// shader's name and file name are set and it is valid with technique 0.
void loadEffect(GL_Shader& shader, const std::string& name, const std::string& path,
                EffectReader::FileLoader loader = EffectReader::readBundleFile);

}  // namespace gr::gles2
