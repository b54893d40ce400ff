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

// A registered closure's one upvalue: a full userdata holding the state that
// owns the interpreter and the three words (the object, then the two words of
// the member-function pointer). One block, so a call reads it with one
// interpreter call; the object word is cleared when the object goes.
struct DispatchBlock {
    LuaState* state;
    void* words[3];
};

// What a dispatcher needs when a registered closure runs: the state and the
// closure's three words. The stack is unchanged afterwards. Runs on every
// bound call, so it is inline and reads no table.
inline void getDispatchContext(lua_State* L, LuaState*& state, void* words[3]) {
    const auto* block = static_cast<const DispatchBlock*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (block == nullptr || block->state == nullptr) [[unlikely]]
        detail::raiseNoDispatchState(L);
    state = block->state;
    words[0] = block->words[0];
    words[1] = block->words[1];
    words[2] = block->words[2];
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
