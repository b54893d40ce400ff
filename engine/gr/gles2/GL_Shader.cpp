/*
 * Loads an effect file into techniques and passes, stores parameter values by name, and sends them
 * to a program when a pass begins. Setters only write to m_parameters, so a value set after
 * beginPass reaches the program at the next beginPass. Drawing runs begin, then beginPass, the
 * draws and endPass for each pass index below the count begin returned. For sorting effects, the
 * semantic setters also copy the world matrix, bones and camera position into the shared
 * SortInputs.
 */
#include "engine/gr/gles2/GL_Shader.h"

#include <cstring>

#include "engine/gr/Context.h"
#include "engine/gr/EffectProperties.h"
#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/GL_EffectBuilder.h"

namespace gr::gles2 {

void loadEffect(GL_Shader& shader, const std::string& name, const std::string& path,
                EffectReader::FileLoader loader) {
    // If load throws, the lines after it are skipped, so the shader is neither renamed nor marked
    // valid here.
    GL_EffectBuilder builder(shader);
    EffectReader reader(builder, std::move(loader));
    reader.load(path);
    shader.setName(name);
    shader.setFileName(path);
    shader.markLoaded();
}

GL_Shader::GL_Shader(Context* context, const std::string& name, const std::string& fileName, int flags,
                     SortInputs* sorting, EffectReader::FileLoader loader)
    : m_context(context), m_sorting(sorting), m_flags(flags) {
    // Runs with all members initialised, as loading writes to them. An exception from it leaves
    // the constructor, so no half-loaded effect is handed out.
    loadEffect(*this, name, fileName, std::move(loader));
}

GL_Shader::GL_Shader(const GL_Shader& other)
    : Shader(),
      m_context(other.m_context),
      m_sorting(other.m_sorting),
      m_name(other.m_name),
      m_fileName(other.m_fileName),
      m_flags(other.m_flags),
      m_sortMode(other.m_sortMode),
      m_priority(other.m_priority),
      m_technique(other.m_technique),
      m_valid(other.m_valid),
      m_parameters(other.m_parameters) {
    // Techniques are copied as objects, not shared by pointer. m_currentPass is left null, so a
    // clone made during a pass does not point at the source's pass.
    m_techniques.reserve(other.m_techniques.size());
    for (const lang::Ptr<GL_Technique>& t : other.m_techniques) m_techniques.emplace_back(new GL_Technique(*t));
}

GL_Shader::~GL_Shader() = default;

Shader* GL_Shader::clone() const {
    return new GL_Shader(*this);
}

void GL_Shader::clear() {
    m_valid = false;
    // A raw pointer to a pass owned by the techniques, so it is reset before they are released.
    // Parameters, priority and sort mode are kept.
    m_currentPass = nullptr;
    m_techniques.clear();
    m_technique = 0;
}

void GL_Shader::markLoaded() {
    m_technique = 0;
    m_valid = true;
}

void GL_Shader::setProperty(const std::string& key, const std::string& value) {
    EffectProperties properties;
    // Starts from the current values, so a key that changes one property leaves the other as it
    // was.
    properties.priority = m_priority;
    properties.sortMode = m_sortMode;
    properties.set(key, value);
    m_priority = properties.priority;
    m_sortMode = properties.sortMode;
}

namespace {

const std::string& techniqueName(const lang::Ptr<GL_Technique>& technique) {
    return technique->getName();
}

}  // namespace

bool GL_Shader::setTechnique(const char* name) {
    m_technique = findTechnique(m_techniques, name, techniqueName);
    // An unknown name leaves the effect invalid, and begin returns 0 until a later setTechnique or
    // load succeeds.
    m_valid = m_technique >= 0;
    return m_valid;
}

bool GL_Shader::hasTechnique(const char* name) const {
    return name && *name && findTechnique(m_techniques, name, techniqueName) >= 0;
}

GL_Technique* GL_Shader::getCurrentTechnique() const {
    // Covers both the -1 of a failed lookup and index 0 on an empty list, as after clear.
    if (m_technique < 0 || size_t(m_technique) >= m_techniques.size()) return nullptr;
    return m_techniques[size_t(m_technique)].get();
}

void GL_Shader::setTexture(const char* name, BaseTexture* texture) {
    // Only a new name counts against the limit: with eight textures held, replacing one of them
    // passes and a ninth name throws.
    if (m_parameters.wouldAddTexture(name) && int(m_parameters.textures().size()) >= MAX_TEXTURES)
        throw GraphicsException(lang::Format("Material \"{0}\" cannot take texture \"{1}\": at most {2} textures",
                                             m_name, name ? name : "", std::to_string(MAX_TEXTURES)));
    m_parameters.setTexture(name, texture);
}

void GL_Shader::setMatrix(ParamType semantic, const math::float4x4& value) {
    // Only the semantic overload feeds the sort; setting the same matrix by name changes the
    // parameter alone.
    if (semantic == PARAM_WORLDTM && m_sortMode != SORT_NONE && m_sorting) m_sorting->worldTransform = value;
    setMatrix(getParamName(semantic), value);
}

void GL_Shader::setMatrix(const char* name, const math::float4x4& value) {
    m_parameters.setMatrix(name, value);
}

void GL_Shader::setMatrixArray(ParamType semantic, const math::float4x4* const* matrices, int count) {
    if (semantic == PARAM_BONEWORLDTM && m_sortMode != SORT_NONE && m_sortMode != SORT_INSIDEOUT && m_sorting) {
        std::vector<math::float4x4>& bones = m_sorting->boneMatrices;
        // A null entry keeps its zero matrix, so later bones hold their index: with three matrices
        // and the second null, the third is still bone 2. A count of 0 or less empties the list,
        // and GL_Primitive::sort then passes no bones.
        bones.assign(size_t(count > 0 ? count : 0), math::float4x4(0.0f));
        for (int i = 0; i < count; ++i)
            if (matrices && matrices[i]) bones[size_t(i)] = *matrices[i];
    }
    setMatrixArray(getParamName(semantic), matrices, count);
}

void GL_Shader::setMatrixArray(const char* name, const math::float4x4* const* matrices, int count) {
    m_parameters.setMatrixArray(name, matrices, count);
}

void GL_Shader::setVector(ParamType semantic, const math::float4& value) {
    if (semantic == PARAM_CAMERAP && m_sortMode != SORT_NONE && m_sorting) m_sorting->cameraPosition = value;
    setVector(getParamName(semantic), value);
}

void GL_Shader::setVector(const char* name, const math::float4& value) {
    m_parameters.setVector(name, value);
}

void GL_Shader::setFloat(const char* name, float value) {
    m_parameters.setFloat(name, value);
}

BaseTexture* GL_Shader::getTexture(const char* name) const {
    return m_parameters.getTexture(name);
}

math::float4x4 GL_Shader::getMatrix(const char* name) const {
    return m_parameters.getMatrix(name);
}

math::float4 GL_Shader::getVector(const char* name) const {
    return m_parameters.getVector(name);
}

float GL_Shader::getFloat(const char* name) const {
    return m_parameters.getFloat(name);
}

int GL_Shader::begin() {
    if (!m_valid) return 0;
    GL_Technique* technique = getCurrentTechnique();
    if (!technique) return 0;
    // Quads already batched are drawn before this effect's passes change the render state and
    // program.
    if (m_context) m_context->flush();
    return int(technique->getPasses().size());
}

void GL_Shader::beginPass(int index) {
    GL_Technique* technique = m_valid ? getCurrentTechnique() : nullptr;
    if (!technique || index < 0 || size_t(index) >= technique->getPasses().size())
        throw GraphicsException(lang::Format("Rendering material \"{0}\" failed!\nReason: {1}", m_name,
                                             "no pass " + std::to_string(index)));
    GL_Pass* pass = technique->getPasses()[size_t(index)].get();
    // Set before the pass begins, so that endPass can still clear the current program object if
    // applying the state throws.
    m_currentPass = pass;
    pass->begin();
    GL_Shader_Platform* program = pass->getProgram();
    for (const auto& [name, value] : m_parameters.floats()) program->setFloat(name.c_str(), value);
    for (const auto& [name, value] : m_parameters.vectors()) program->setVector(name.c_str(), value);
    for (const auto& [name, value] : m_parameters.matrices()) program->setMatrix(name.c_str(), value);
    const auto& textures = m_parameters.textures();
    for (size_t unit = 0; unit < textures.size(); ++unit)
        program->setTexture(textures[unit].first.c_str(), textures[unit].second.get(), int(unit));
    for (const auto& [name, value] : m_parameters.matrixArrays())
        program->setMatrixArray(name.c_str(), value.data(), int(value.size()));
}

void GL_Shader::endPass() {
    try {
        // Does nothing when no pass has begun, and the reset after it makes a second endPass
        // harmless.
        if (m_currentPass) m_currentPass->end();
        m_currentPass = nullptr;
    } catch (const GraphicsException& e) {
        m_currentPass = nullptr;
        throw GraphicsException(lang::Format("Rendering material \"{0}\" failed!\nReason: {1}", m_name, e.what()));
    }
}

}  // namespace gr::gles2
