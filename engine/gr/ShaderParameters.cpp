/*
 * Stores and looks up effect parameters by name, one list per value type. The getters share one
 * linear search and turn a miss into zero or null, so an unset float reads the same as one set to
 * 0.
 */
#include "engine/gr/ShaderParameters.h"

namespace gr {

void ShaderParameters::setMatrixArray(const char* name, const math::float4x4* const* matrices, int count) {
    std::vector<math::float4x4> copy;
    if (matrices && count > 0) {
        copy.reserve(size_t(count));
        // A null entry becomes a zero matrix, so the matrices after it keep their index.
        for (int i = 0; i < count; ++i) copy.push_back(matrices[i] ? *matrices[i] : math::float4x4(0.0f));
    }
    set(m_matrixArrays, name, std::move(copy));
}

int ShaderParameters::setTexture(const char* name, BaseTexture* texture) {
    if (!name) name = "";
    for (size_t i = 0; i < m_textures.size(); ++i) {
        if (m_textures[i].first == name) {
            // Replacing in place, even with null, keeps the unit numbers of all other textures.
            m_textures[i].second = texture;
            return int(i);
        }
    }
    m_textures.emplace_back(name, lang::Ptr<BaseTexture>(texture));
    return int(m_textures.size() - 1);
}

float ShaderParameters::getFloat(const char* name) const {
    const float* v = find(m_floats, name);
    return v ? *v : 0.0f;
}

math::float4 ShaderParameters::getVector(const char* name) const {
    const math::float4* v = find(m_vectors, name);
    return v ? *v : math::float4(0, 0, 0, 0);
}

math::float4x4 ShaderParameters::getMatrix(const char* name) const {
    const math::float4x4* v = find(m_matrices, name);
    return v ? *v : math::float4x4(0.0f);
}

BaseTexture* ShaderParameters::getTexture(const char* name) const {
    const lang::Ptr<BaseTexture>* v = find(m_textures, name);
    return v ? v->get() : nullptr;
}

// The pointer leads into the list, and adding another array name may invalidate it.
const std::vector<math::float4x4>* ShaderParameters::getMatrixArray(const char* name) const {
    return find(m_matrixArrays, name);
}

}  // namespace gr
