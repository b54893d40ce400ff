#pragma once

#include <cmath>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <utility>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace lua {

// How a script value at a stack position becomes a parameter of a bound
// method, in two steps: read checks the value's type exactly (numbers are
// not strings, numeric strings are not numbers, nil is not false) and takes
// what it needs from the stack; make builds the parameter from that and
// cannot fail on the script's account. The dispatcher reads every position
// in order, so the first wrong one is reported, and then makes each
// parameter straight into the call.
//
// The scalar conversions run on every bound call, so they read the stack
// inline; a wrong type goes to LuaState::checkType, which throws the
// type-check exception.
template <class A>
struct LuaArgument;

namespace detail {

inline lua_State* checkedArgument(LuaState* state, int index, int type) {
    lua_State* L = state->getInterpreter();
    if (lua_type(L, index) != type) [[unlikely]]
        state->checkType(index, type);
    return L;
}

}  // namespace detail

template <>
struct LuaArgument<float> {
    using Read = float;
    static float read(LuaState* state, int index) {
        lua_State* L = detail::checkedArgument(state, index, LUA_TNUMBER);
        return static_cast<float>(lua_tonumber(L, index));
    }
    static float make(float value) { return value; }
};

// The interpreter's own number, unchanged (integers up to 2^53 exactly).
template <>
struct LuaArgument<double> {
    using Read = double;
    static double read(LuaState* state, int index) {
        lua_State* L = detail::checkedArgument(state, index, LUA_TNUMBER);
        return static_cast<double>(lua_tonumber(L, index));
    }
    static double make(double value) { return value; }
};

template <>
struct LuaArgument<int> {
    using Read = int;
    // Truncated toward zero; out-of-range values saturate, NaN gives 0.
    static int read(LuaState* state, int index) {
        float value = LuaArgument<float>::read(state, index);
        if (std::isnan(value)) return 0;
        if (value >= 2147483648.0f) return 2147483647;
        if (value <= -2147483648.0f) return -2147483647 - 1;
        return static_cast<int>(value);
    }
    static int make(int value) { return value; }
};

template <>
struct LuaArgument<bool> {
    using Read = bool;
    static bool read(LuaState* state, int index) {
        lua_State* L = detail::checkedArgument(state, index, LUA_TBOOLEAN);
        return lua_toboolean(L, index) != 0;
    }
    static bool make(bool value) { return value; }
};

template <>
struct LuaArgument<std::string> {
    // The text up to its first zero byte. The interpreter's string stays on
    // the stack until the call returns.
    struct Read {
        const char* text;
        std::size_t length;
    };
    static Read read(LuaState* state, int index) {
        lua_State* L = detail::checkedArgument(state, index, LUA_TSTRING);
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        // The interpreter ends every string with a zero byte, so a scan
        // stops within it; short ones, most names, are scanned inline.
        if (length <= 16) {
            // Bounded, so that the compiler keeps it a loop, not a call.
            std::size_t n = 0;
            while (n < length && text[n] != 0) ++n;
            length = n;
        } else if (const void* zero = std::memchr(text, 0, length)) {
            length = static_cast<const char*>(zero) - text;
        }
        return Read{text, length};
    }
    static std::string make(const Read& value) { return std::string(value.text, value.length); }
};

template <>
struct LuaArgument<LuaTable> {
    using Read = LuaTable;
    static LuaTable read(LuaState* state, int index) {
        LuaTable table;
        state->toTable(index, table);
        return table;
    }
    static LuaTable make(LuaTable& table) { return std::move(table); }
};

template <>
struct LuaArgument<LuaFunction> {
    using Read = LuaFunction;
    static LuaFunction read(LuaState* state, int index) {
        LuaFunction function;
        state->toFunction(index, function);
        return function;
    }
    static LuaFunction make(LuaFunction& function) { return std::move(function); }
};

}  // namespace lua
