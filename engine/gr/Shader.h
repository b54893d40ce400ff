#pragma once

#include <string>

#include "engine/gr/BaseTexture.h"
#include "engine/gr/ContextObject.h"
#include "engine/math/float4.h"
#include "engine/math/float4x4.h"

namespace gr {

// An effect: techniques of passes, with parameter values by name. A
// parameter set by semantic is the parameter named after the semantic.
// Drawing: setTechnique once, set parameters, n = begin(), then for each
// pass i < n beginPass(i), draw, endPass(); then end().
class Shader : public ContextObject {
public:
    enum ParamType {
        PARAM_NONE = 0,
        PARAM_CAMERAP = 1,
        PARAM_WORLDTM = 2,
        PARAM_VIEWTM = 3,
        PARAM_VIEWTMINV = 4,
        PARAM_VIEWPROJTM = 5,
        PARAM_PROJTM = 6,
        PARAM_TOTALTM = 7,
        PARAM_BONEWORLDTM = 8,
        PARAM_TIME = 9,
        PARAM_LIGHTP0 = 10,  // LIGHTP0 .. LIGHTP7: 10 .. 17
        PARAM_LIGHTC0 = 18,  // LIGHTC0 .. LIGHTC7: 18 .. 25
        PARAM_COUNT = 26
    };

    enum SortMode {
        SORT_NONE = 0,
        SORT_BACKTOFRONT = 1,
        SORT_FRONTTOBACK = 2,
        SORT_INSIDEOUT = 3,
        SORT_OUTSIDEIN = 4
    };

    // The most textures one effect can bind: the texture at position k of
    // the parameter list goes to texture unit k.
    static constexpr int MAX_TEXTURES = 8;

    Shader() : ContextObject(KIND_SHADER) {}

    // "NONE", "CAMERAP", ... "LIGHTC7"; "" outside the table.
    static const char* getParamName(int semantic);

    // The position of the first technique named name (null or "" meaning
    // "Default") in a list, by the name nameOf gives each entry; -1 for none.
    template <class List, class NameOf>
    static int findTechnique(const List& techniques, const char* name, NameOf nameOf) {
        const char* wanted = (name && *name) ? name : "Default";
        for (size_t i = 0; i < techniques.size(); ++i)
            if (nameOf(techniques[i]) == wanted) return int(i);
        return -1;
    }

    // A new shader over the same effect with its own parameter values.
    virtual Shader* clone() const = 0;
    // Null or "" selects "Default". No technique of that name: none is
    // selected, the shader becomes invalid and the result is false.
    virtual bool setTechnique(const char* name) = 0;
    // False for null or "".
    virtual bool hasTechnique(const char* name) const = 0;

    virtual void setTexture(ParamType semantic, BaseTexture* texture) { setTexture(getParamName(semantic), texture); }
    virtual void setTexture(const char* name, BaseTexture* texture) = 0;
    virtual void setMatrix(ParamType semantic, const math::float4x4& value) {
        setMatrix(getParamName(semantic), value);
    }
    virtual void setMatrix(const char* name, const math::float4x4& value) = 0;
    virtual void setMatrixArray(ParamType semantic, const math::float4x4* const* matrices, int count) = 0;
    virtual void setVector(ParamType semantic, const math::float4& value) {
        setVector(getParamName(semantic), value);
    }
    virtual void setVector(const char* name, const math::float4& value) = 0;
    virtual void setFloat(ParamType semantic, float value) { setFloat(getParamName(semantic), value); }
    virtual void setFloat(const char* name, float value) = 0;

    // Null, the zero matrix, the zero vector and 0 for names never set.
    virtual BaseTexture* getTexture(const char* name) const = 0;
    virtual math::float4x4 getMatrix(const char* name) const = 0;
    virtual math::float4 getVector(const char* name) const = 0;
    virtual float getFloat(const char* name) const = 0;

    // 0 when invalid; otherwise the pass count of the selected technique.
    virtual int begin() = 0;
    virtual void beginPass(int pass) = 0;
    virtual void endPass() = 0;
    virtual void end() = 0;

    virtual void setName(const std::string& name) = 0;
    virtual void setSortMode(SortMode mode) = 0;
    // The effect's "priority" (a signed 8-bit value).
    virtual int getPriority() const = 0;
    virtual SortMode getSortMode() const = 0;
    // A technique is selected.
    virtual bool isValid() const = 0;
    virtual const std::string& getName() const = 0;
};

}  // namespace gr
