/*
 * Supplies a plain realloc/free allocator whose address also marks the interpreters made here and
 * whose user data names their owner, together with the two error exits of a bound call.
 */
#include "engine/lua/LuaDispatchContext.h"

#include <cstdlib>

#include "engine/lang/Format.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"

namespace lua {

namespace detail {

void* allocate(void*, void* block, std::size_t, std::size_t newSize) {
    // Freed explicitly, because what realloc does with size 0 varies between platforms.
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

void raiseNoDispatchState(lua_State* L) {
    luaL_error(L, "no Lua state is recorded for this interpreter");
    std::abort();  // luaL_error does not return
}

void throwDestroyedDispatchObject(LuaState* state) {
    throw LuaException(lang::Format("Tried to call a method of a destroyed native object{0}",
                                    LuaState::getCallStack(state->getInterpreter())));
}

}  // namespace detail

lua_State* newInterpreter(LuaState* owner) {
    return lua_newstate(&detail::allocate, owner);
}

}  // namespace lua
