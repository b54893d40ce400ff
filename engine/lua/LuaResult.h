#pragma once

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace lua {

// How the result of a bound method reaches the script.
template <class R>
struct LuaResult;

template <>
struct LuaResult<bool> {
    static void push(LuaState* state, bool value) { state->pushBoolean(value); }
};

template <>
struct LuaResult<float> {
    static void push(LuaState* state, float value) { state->pushNumber(value); }
};

template <>
struct LuaResult<int> {
    // Through a float, rounded to nearest.
    static void push(LuaState* state, int value) { state->pushNumber(static_cast<float>(value)); }
};

template <>
struct LuaResult<unsigned int> {
    static void push(LuaState* state, unsigned int value) { state->pushNumber(static_cast<float>(value)); }
};

template <>
struct LuaResult<std::string> {
    // The whole string, zero bytes kept.
    static void push(LuaState* state, const std::string& value) { state->pushString(value); }
};

template <>
struct LuaResult<LuaTable> {
    // nil when the handle holds no table.
    static void push(LuaState* state, const LuaTable& value) {
        LuaState::pushTable(state->getInterpreter(), &value);
    }
};

}  // namespace lua
