#include "engine/lua/LuaDispatchContext.h"

#include "engine/lang/Format.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"

namespace lua {

void getDispatchContext(lua_State* L, LuaState*& state, void* words[3]) {
    state = LuaState::fromInterpreter(L);
    if (state == nullptr) luaL_error(L, "no Lua state is recorded for this interpreter");
    words[0] = lua_touserdata(L, lua_upvalueindex(1));
    words[1] = lua_touserdata(L, lua_upvalueindex(2));
    words[2] = lua_touserdata(L, lua_upvalueindex(3));
}

void* requireDispatchObject(LuaState* state, void* object) {
    if (object == nullptr) {
        throw LuaException(lang::Format("Tried to call a method of a destroyed native object{0}",
                                        LuaState::getCallStack(state->getInterpreter())));
    }
    return object;
}

}  // namespace lua
