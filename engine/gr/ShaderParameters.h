#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/gr/BaseTexture.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float4.h"
#include "engine/math/float4x4.h"

namespace gr {

// The parameter values of an effect: one list per value type of (name,
// value) pairs in insertion order; setting a name again replaces its value
// in place. Textures are held by counted references, so a texture released
// by its owner stays alive while an effect (or a copy of it) still names it.
class ShaderParameters {
public:
    template <class T>
    using List = std::vector<std::pair<std::string, T>>;

    void setFloat(const char* name, float value) { set(m_floats, name, value); }
    void setVector(const char* name, const math::float4& value) { set(m_vectors, name, value); }
    void setMatrix(const char* name, const math::float4x4& value) { set(m_matrices, name, value); }
    void setMatrixArray(const char* name, const math::float4x4* const* matrices, int count);
    // Returns the texture's position in the list (its texture unit).
    int setTexture(const char* name, BaseTexture* texture);
    // Whether setting this name would add a new texture rather than replace one.
    bool wouldAddTexture(const char* name) const { return find(m_textures, name) == nullptr; }

    float getFloat(const char* name) const;
    math::float4 getVector(const char* name) const;
    math::float4x4 getMatrix(const char* name) const;
    BaseTexture* getTexture(const char* name) const;
    const std::vector<math::float4x4>* getMatrixArray(const char* name) const;

    const List<float>& floats() const { return m_floats; }
    const List<math::float4>& vectors() const { return m_vectors; }
    const List<math::float4x4>& matrices() const { return m_matrices; }
    const List<std::vector<math::float4x4>>& matrixArrays() const { return m_matrixArrays; }
    const List<lang::Ptr<BaseTexture>>& textures() const { return m_textures; }

private:
    template <class T>
    static const T* find(const List<T>& list, const char* name) {
        if (!name) name = "";
        for (const auto& entry : list)
            if (entry.first == name) return &entry.second;
        return nullptr;
    }
    template <class T, class V>
    static void set(List<T>& list, const char* name, V&& value) {
        if (!name) name = "";
        for (auto& entry : list) {
            if (entry.first == name) {
                entry.second = std::forward<V>(value);
                return;
            }
        }
        list.emplace_back(name, std::forward<V>(value));
    }

    List<float> m_floats;
    List<math::float4> m_vectors;
    List<math::float4x4> m_matrices;
    List<lang::Ptr<BaseTexture>> m_textures;
    List<std::vector<math::float4x4>> m_matrixArrays;
};

}  // namespace gr
