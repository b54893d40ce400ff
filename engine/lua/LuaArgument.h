#pragma once

#include <cmath>
#include <string>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace lua {

// How a script value at a stack position becomes a parameter of a bound
// method. Each conversion checks the value's type exactly: numbers are not
// strings, numeric strings are not numbers, nil is not false.
template <class A>
struct LuaArgument;

template <>
struct LuaArgument<float> {
    static float get(LuaState* state, int index) { return state->toNumber(index); }
};

template <>
struct LuaArgument<int> {
    // Truncated toward zero; out-of-range values saturate, NaN gives 0.
    static int get(LuaState* state, int index) {
        float value = state->toNumber(index);
        if (std::isnan(value)) return 0;
        if (value >= 2147483648.0f) return 2147483647;
        if (value <= -2147483648.0f) return -2147483647 - 1;
        return static_cast<int>(value);
    }
};

template <>
struct LuaArgument<bool> {
    static bool get(LuaState* state, int index) { return state->toBoolean(index); }
};

template <>
struct LuaArgument<std::string> {
    // The text up to its first zero byte.
    static std::string get(LuaState* state, int index) { return std::string(state->toString(index)); }
};

template <>
struct LuaArgument<LuaTable> {
    static LuaTable get(LuaState* state, int index) {
        LuaTable table;
        state->toTable(index, table);
        return table;
    }
};

template <>
struct LuaArgument<LuaFunction> {
    static LuaFunction get(LuaState* state, int index) {
        LuaFunction function;
        state->toFunction(index, function);
        return function;
    }
};

}  // namespace lua
