#pragma once

#include <cstring>
#include <lua.hpp>

namespace lua {

class LuaState;

// What a dispatcher needs when a registered closure runs: the state (from
// the interpreter's registry) and the closure's three upvalue words, the
// object and the two words of the member-function pointer. The stack is
// unchanged afterwards.
void getDispatchContext(lua_State* L, LuaState*& state, void* words[3]);

// The object word of a dispatch context; throws lua::LuaException when the
// native object behind the closure has been destroyed.
void* requireDispatchObject(LuaState* state, void* object);

// Splits a member-function pointer into the second and third upvalue words
// and rebuilds it; registration and dispatch must agree on this.
template <class M>
void makeDispatchWords(void* object, M method, void* words[3]) {
    static_assert(sizeof(M) == 2 * sizeof(void*), "a member-function pointer must be two words");
    words[0] = object;
    std::memcpy(&words[1], &method, sizeof(M));
}

template <class M>
M methodFromDispatchWords(void* const words[3]) {
    static_assert(sizeof(M) == 2 * sizeof(void*), "a member-function pointer must be two words");
    M method;
    std::memcpy(&method, &words[1], sizeof(M));
    return method;
}

}  // namespace lua
