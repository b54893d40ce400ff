/*
 * Holds a script function through a registry reference that one handle owns: a copy takes its own
 * reference to the same function, a move hands the reference over, and assignment swaps with a
 * temporary whose destructor releases the old one. The state has to outlive its handles, since
 * releasing goes through its interpreter.
 */
#include "engine/lua/LuaFunction.h"

#include <utility>

#include "engine/lang/Format.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"

namespace lua {

LuaFunction::LuaFunction(LuaState* state, int index) : state(state) {
    state->checkType(index, LUA_TFUNCTION);
    lua_State* L = state->getInterpreter();
    // luaL_ref pops what it stores, so a copy is pushed and the caller's stack keeps its height.
    lua_pushvalue(L, index);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaFunction::LuaFunction(const LuaFunction& other) : lang::Object(), state(other.state) {
    if (state && other.ref >= 0) {
        lua_State* L = state->getInterpreter();
        lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

LuaFunction::LuaFunction(LuaFunction&& other) noexcept : lang::Object(), state(other.state), ref(other.ref) {
    other.state = nullptr;
    other.ref = -1;
}

LuaFunction& LuaFunction::operator=(const LuaFunction& other) {
    LuaFunction copy(other);
    // Assigning from an empty handle unbinds this one, so push() then throws instead of pushing
    // nil.
    if (copy.ref < 0) copy.state = nullptr;
    swap(copy);
    return *this;
}

LuaFunction& LuaFunction::operator=(LuaFunction&& other) noexcept {
    if (this != &other) {
        LuaFunction taken(std::move(other));
        swap(taken);
    }
    return *this;
}

LuaFunction::~LuaFunction() {
    if (ref >= 0) luaL_unref(state->getInterpreter(), LUA_REGISTRYINDEX, ref);
}

void LuaFunction::swap(LuaFunction& other) noexcept {
    std::swap(state, other.state);
    std::swap(ref, other.ref);
}

void LuaFunction::push() const {
    if (state == nullptr) throw LuaException(lang::Format("Lua function handle is not bound to a state"));
    LuaState::pushFunction(state->getInterpreter(), this);
}

void LuaFunction::adopt(LuaState* newState, int newRef) {
    // The old reference is released through the old state, before both members change.
    if (ref >= 0) luaL_unref(state->getInterpreter(), LUA_REGISTRYINDEX, ref);
    state = newState;
    ref = newRef;
}

}  // namespace lua
