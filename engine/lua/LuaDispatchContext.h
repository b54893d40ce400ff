#pragma once

#include <cstddef>
#include <cstring>
#include <lua.hpp>

namespace lua {

class LuaState;

namespace detail {

// The allocator of every interpreter a LuaState makes. Its user data is the
// owning state, which is how a dispatcher finds the state without a registry
// lookup; the allocator itself is the plain realloc/free one.
void* allocate(void* owner, void* block, std::size_t oldSize, std::size_t newSize);

[[noreturn]] void raiseNoDispatchState(lua_State* L);
[[noreturn]] void throwDestroyedDispatchObject(LuaState* state);

}  // namespace detail

// A new interpreter whose allocator records owner (coroutines share it).
// Null when memory runs out.
lua_State* newInterpreter(LuaState* owner);

// The state that made the interpreter through newInterpreter, or null.
inline LuaState* dispatchStateOf(lua_State* L) {
    void* owner = nullptr;
    return lua_getallocf(L, &owner) == &detail::allocate ? static_cast<LuaState*>(owner) : nullptr;
}

// What a dispatcher needs when a registered closure runs: the state that owns
// the interpreter and the closure's three upvalue words, the object and the
// two words of the member-function pointer. The stack is unchanged afterwards.
// Runs on every bound call, so it is inline and reads no table.
inline void getDispatchContext(lua_State* L, LuaState*& state, void* words[3]) {
    state = dispatchStateOf(L);
    if (state == nullptr) [[unlikely]]
        detail::raiseNoDispatchState(L);
    words[0] = lua_touserdata(L, lua_upvalueindex(1));
    words[1] = lua_touserdata(L, lua_upvalueindex(2));
    words[2] = lua_touserdata(L, lua_upvalueindex(3));
}

// The object word of a dispatch context; throws lua::LuaException when the
// native object behind the closure has been destroyed.
inline void* requireDispatchObject(LuaState* state, void* object) {
    if (object == nullptr) [[unlikely]]
        detail::throwDestroyedDispatchObject(state);
    return object;
}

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
